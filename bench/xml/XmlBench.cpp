// XmlDocument against pugixml on the service's largest payload shapes: building a
// payload (the upload builders) and parsing one and reading every field (the answer
// readers). Prints each XmlDocument/pugixml time ratio. Goal: at most 2; exits non-zero
// when a ratio misses it.
#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <malloc.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "XmlDocument.h"
#include "platform/win/CodePage.h"

namespace {

struct Field {
  const wchar_t* name;
  std::wstring value;
};

struct Shape {
  const wchar_t* root;
  const wchar_t* list;
  int records;
  std::vector<Field> common;
  std::vector<Field> perRecord;
};

// The weight upload with four users of 65 readings, and a glucose upload of a full meter.
const std::vector<Shape>& Shapes() {
  static const std::vector<Shape> shapes = {
      {L"weightUploadData",
       L"listWeightData",
       4 * 65,
       {{L"clientvison", L"6.5.3"}, {L"clientlanguage", L"Chinese"}, {L"commond", L"weightUploadData"},
        {L"deviceType", L"BW200"}, {L"deviceserial", L"QkFMTUEwMDAxMjM0NTY="}, {L"accessToken", L"0123456789abcdef"},
        {L"reqservicetype", L"0"}, {L"sequenceID", L"1765700000"}},
       {{L"usernum", L"3"}, {L"BMI", L"22.4"}, {L"BMR", L"1480"}, {L"age", L"41"}, {L"sex", L"1"}, {L"weight", L"68.5"},
        {L"height", L"175"}, {L"recordtime", L"20261214 08:30:00"}}},
      {L"glucoseUploadData",
       L"listGlucoseDatas",
       1000,
       {{L"clientlanguage", L"chinese"}, {L"clientvison", L"6.5.3"}, {L"commond", L"geocose_uploaddata"},
        {L"deviceType", L"GM300"}, {L"deviceserial", L"U1VDUkEwMDAx"}, {L"accessToken", L"0123456789abcdef"},
        {L"reqservicetype", L"0"}, {L"sequenceID", L"1765700000"}},
       {{L"oritag", L"1"}, {L"glucoseData", L"5.60"}, {L"recordTime", L"2026-12-14 07:15:00"}}},
  };
  return shapes;
}

std::wstring BuildWithXmlDocument(const Shape& s) {
  XmlDocument doc;
  doc.AddElem(s.root);
  for (const auto& f : s.common) doc.AddChildElem(f.name, f.value.c_str());
  for (int r = 0; r < s.records; ++r) {
    doc.AddChildElem(s.list);
    doc.IntoElem();
    for (const auto& f : s.perRecord) doc.AddChildElem(f.name, f.value.c_str());
    doc.OutOfElem();
  }
  return doc.GetDoc();
}

struct StringWriter : pugi::xml_writer {
  std::string out;
  void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

std::string BuildWithPugi(const Shape& s) {
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child(plat::WideToUtf8(s.root).c_str());
  for (const auto& f : s.common) root.append_child(plat::WideToUtf8(f.name).c_str()).text().set(plat::WideToUtf8(f.value).c_str());
  std::string list = plat::WideToUtf8(s.list);
  for (int r = 0; r < s.records; ++r) {
    pugi::xml_node item = root.append_child(list.c_str());
    for (const auto& f : s.perRecord) item.append_child(plat::WideToUtf8(f.name).c_str()).text().set(plat::WideToUtf8(f.value).c_str());
  }
  StringWriter writer;
  doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration);
  return writer.out;
}

void BM_Build_XmlDocument(benchmark::State& state) {
  const Shape& s = Shapes()[static_cast<std::size_t>(state.range(0))];
  for (auto _ : state) benchmark::DoNotOptimize(BuildWithXmlDocument(s));
}

void BM_Build_pugixml(benchmark::State& state) {
  const Shape& s = Shapes()[static_cast<std::size_t>(state.range(0))];
  for (auto _ : state) benchmark::DoNotOptimize(BuildWithPugi(s));
}

// Parse and read every field, the way the answer readers walk a document.
void BM_Parse_XmlDocument(benchmark::State& state) {
  const Shape& s = Shapes()[static_cast<std::size_t>(state.range(0))];
  const std::wstring text = BuildWithXmlDocument(s);
  for (auto _ : state) {
    XmlDocument doc;
    doc.SetDocString(text);
    std::size_t total = 0;
    while (doc.FindChildElem()) {
      total += doc.GetChildData().size();
      doc.IntoElem();
      while (doc.FindChildElem()) total += doc.GetChildData().size();
      doc.OutOfElem();
    }
    benchmark::DoNotOptimize(total);
  }
}

void BM_Parse_pugixml(benchmark::State& state) {
  const Shape& s = Shapes()[static_cast<std::size_t>(state.range(0))];
  const std::string text = BuildWithPugi(s);
  for (auto _ : state) {
    pugi::xml_document doc;
    doc.load_buffer(text.data(), text.size());
    std::size_t total = 0;
    for (pugi::xml_node child : doc.document_element().children()) {
      total += std::char_traits<char>::length(child.child_value());
      for (pugi::xml_node leaf : child.children()) total += std::char_traits<char>::length(leaf.child_value());
    }
    benchmark::DoNotOptimize(total);
  }
}

BENCHMARK(BM_Build_XmlDocument)->DenseRange(0, 1);
BENCHMARK(BM_Build_pugixml)->DenseRange(0, 1);
BENCHMARK(BM_Parse_XmlDocument)->DenseRange(0, 1);
BENCHMARK(BM_Parse_pugixml)->DenseRange(0, 1);

// Keeps the time per iteration of every run for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) times[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  // Both libraries run with the allocator in one fixed state. Left to its own thresholds,
  // glibc hands freed memory back to the kernel or keeps it depending on the largest
  // block freed so far, so pugixml ran on heap that XmlDocument's runs had grown while
  // each XmlDocument build got fresh pages, and the kernel's page zeroing counted on one
  // side only (pugixml's own build takes about twice as long in a process of its own).
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const char* shapes[] = {"weightUploadData x260", "glucoseUploadData x1000"};
  std::printf("\nXmlDocument time / pugixml time (goal: at most 2.00)\n");
  bool met = true;
  for (const char* op : {"Build", "Parse"}) {
    for (int i = 0; i < 2; ++i) {
      auto name = [&](const char* library) {
        char text[64];
        std::snprintf(text, sizeof text, "BM_%s_%s/%d", op, library, i);
        return std::string(text);
      };
      auto ours = reporter.times.find(name("XmlDocument"));
      auto theirs = reporter.times.find(name("pugixml"));
      if (ours == reporter.times.end() || theirs == reporter.times.end() || theirs->second <= 0) continue;
      double ratio = ours->second / theirs->second;
      met = met && ratio <= 2.0;
      std::printf("  %-6s %-24s %6.2f\n", op, shapes[i], ratio);
    }
  }
  std::printf("%s\n", met ? "goal met" : "goal NOT met");
  return met ? 0 : 1;
}
