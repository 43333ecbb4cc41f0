# Sourced by the build scripts (test, package, fuzz, demo) after they set $root to the
# checkout. Sets up the compiler cache when ccache is installed; trelm_cmake_options holds
# what every configure of the project passes.

trelm_cmake_options=()
if command -v ccache >/dev/null 2>&1; then
  # Paths below the checkout are hashed relative to it and the working folder is left out of
  # the hash (Debug builds put it in their debug information otherwise), so a clone in another
  # folder hits what the developer's own builds filled. The cache itself is ccache's own
  # (CCACHE_DIR, or ~/.cache/ccache).
  export CCACHE_BASEDIR="$root"
  export CCACHE_NOHASHDIR=1
  trelm_cmake_options+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# Whether the gcc builds treat warnings as errors: TRELM_WERROR, else ON. The builds a person
# starts from the README (scripts/demo, scripts/package) set it OFF unless it is set.
trelm_werror=(-DTRELM_WERROR="${TRELM_WERROR:-ON}")
