/*
 * Matches the first two letters of a device name against a small table and writes that entry's
 * label, converted to GBK, into the record's fixed-size buffer.
 */
#include "BindKindName.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/win/Windows.h"

namespace {

struct KindName {
  char prefix[3];
  const char* name;  // UTF-8 here; stored in GBK
};
constexpr KindName kKinds[] = {{"RX", "计步器"}, {"QM", "血压计"}, {"LN", "血糖仪"}, {"HN", "体重秤"}};

}  // namespace

void SetBindKindName(MachineBindInfo& info) {
  for (const KindName& kind : kKinds) {
    if (std::strncmp(info.devicename, kind.prefix, 2) != 0) continue;
    const std::string name = plat::Utf8ToGbk(kind.name);
    std::memset(info.pcname, 0, sizeof info.pcname);
    // Copying at most one byte less than the buffer leaves the last zero from the memset as
    // terminator.
    std::memcpy(info.pcname, name.c_str(), std::min(name.size(), sizeof info.pcname - 1));
    return;
  }
}
