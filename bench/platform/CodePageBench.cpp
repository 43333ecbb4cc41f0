// Throughput of the code-page conversions that every narrow record text, CString and
// SOAP text goes through.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/win/Windows.h"

namespace {

// Each character is the GBK pair D6 D0 (U+4E2D), so the result holds twice as many bytes as
// characters: 1024 gives 2048.
std::string ChineseGbk(std::size_t characters) {
  std::string text;
  for (std::size_t i = 0; i < characters; ++i) text += "\xD6\xD0";
  return text;
}

void GbkToWideChinese(benchmark::State& state) {
  std::string text = ChineseGbk(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(plat::GbkToWide(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(GbkToWideChinese)->Arg(16)->Arg(1024);

// One byte per character here, so the same argument means half the input bytes of the Chinese run;
// compare the two by byte rate, not by time.
void GbkToWideAscii(benchmark::State& state) {
  std::string text(static_cast<std::size_t>(state.range(0)), 'a');
  for (auto _ : state) benchmark::DoNotOptimize(plat::GbkToWide(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(GbkToWideAscii)->Arg(16)->Arg(1024);

void WideToUtf8Chinese(benchmark::State& state) {
  std::wstring text(static_cast<std::size_t>(state.range(0)), L'\u4E2D');
  for (auto _ : state) benchmark::DoNotOptimize(plat::WideToUtf8(text));
  // Counts the wide input, not the UTF-8 output: with a 4-byte wchar_t, 1024 characters count as
  // 4096 bytes though they encode to 3072.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size() * sizeof(wchar_t)));
}
BENCHMARK(WideToUtf8Chinese)->Arg(16)->Arg(1024);

void FormatMixedWidths(benchmark::State& state) {
  for (auto _ : state) {
    CString line;
    // In a wide format %S takes the narrow GBK text and %s the wide one, so the arguments must
    // keep this order.
    line.Format(L"%04d-%02d-%02d %S %s %d", 2024, 1, 2, "\xD6\xD0\xCE\xC4", L"\u4E2D\u6587", 42);
    benchmark::DoNotOptimize(line);
  }
}
BENCHMARK(FormatMixedWidths);

}  // namespace
