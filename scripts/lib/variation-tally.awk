# The tally of the variation run's seeds: reads each seed's line "variation events:
# <kind>=<fired>/<planned>[-<cut short>] ..." from its output and prints, kind by kind, how
# many of its events fired of those the plans had the world make, how many were cut short
# with their road, and in how many of the seeds that planned it the kind fired at all, with
# a flag where that is under half of them (the plans then draw its moments where the roads
# seldom reach them). Used by scripts/test --seeds.
/^variation events: / {
  for (i = 3; i <= NF; i++) {
    split($i, kv, "="); split(kv[2], counts, "/"); split(counts[2], planned, "-")
    kind = kv[1]
    if (!(kind in fired)) order[++kinds] = kind
    fired[kind] += counts[1]; all[kind] += planned[1]; cut[kind] += planned[2]
    if (planned[1] > 0) {
      seedsPlanned[kind]++
      if (counts[1] > 0) seedsFired[kind]++
    }
  }
  seeds++
}
END {
  printf "test: planned events over %d seeds (fired of planned, cut short with their road; seeds where it fired of those that planned it):\n", seeds
  for (i = 1; i <= kinds; i++) {
    kind = order[i]
    flag = seedsPlanned[kind] > 0 && 2 * seedsFired[kind] < seedsPlanned[kind] ? "   <- fired in under half the seeds that planned it" : ""
    printf "test:   %-24s %5d of %5d, %5d cut short; in %4d of %4d seeds%s\n", kind, fired[kind], all[kind], cut[kind],
      seedsFired[kind], seedsPlanned[kind], flag
  }
}
