// The XML document class on any text: the payloads decoded from the service's answers
// (wide text, NUL characters and all) and files loaded by their byte-order mark or
// declared encoding; every element is walked and read, some are changed, and the text
// and index must stay in step.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "FuzzInput.h"
#include "XmlDocument.h"

namespace {

// Every element, depth first, read and looked for by its own name and by a given one.
void Walk(XmlDocument& doc, const wchar_t* name, int depth = 0) {
  if (depth > 64) return;
  while (doc.FindElem()) {
    doc.GetData();
    doc.FindChildElem(name);
    doc.GetChildData();
    if (doc.IntoElem()) {
      Walk(doc, name, depth + 1);
      doc.OutOfElem();
    }
  }
}

// Two bytes make one UTF-16 unit, as a decoded answer may hold any.
std::wstring Units(const fuzz::Input& in, std::size_t from) {
  std::wstring text;
  for (std::size_t i = from; i + 1 < in.length; i += 2)
    text.push_back(static_cast<wchar_t>(in.bytes[i] | (in.bytes[i + 1] << 8)));
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::Input in(data, size);
  XmlDocument doc;
  if (in.pick & 1) {
    // A file as the client loads it.
    char path[] = "/tmp/xml-fuzz-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return 0;
    const bool written = write(fd, in.bytes, in.length) == static_cast<ssize_t>(in.length);
    close(fd);
    const std::wstring wide(path, path + sizeof path - 1);
    if (written) doc.Load(wide.c_str());
    Walk(doc, L"resultCode");
    doc.Save(wide.c_str());
    std::remove(path);
    return 0;
  }
  // A name to look for, then the document.
  const std::size_t nameUnits = (in.pick >> 1) % 8;
  std::wstring name = Units(in, 0).substr(0, nameUnits);
  doc.SetDocString(Units(in, nameUnits * 2));
  Walk(doc, name.c_str());
  // Changes keep the text and the index in step: set data, add and remove children.
  doc.SetDocString(doc.GetDoc());
  if (doc.FindElem()) {
    doc.AddChildElem(L"added", name.c_str());
    doc.SetDataAt(doc.GetChildPos(), L"<&>", in.pick);
    doc.RemoveChildElem();
    XmlDocument copy(doc);
    Walk(copy, name.c_str());
  }
  return 0;
}
