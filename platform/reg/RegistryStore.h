#pragma once
// The files behind the registry: one JSON document per hive, read whole and replaced
// whole (by rename) under an flock shared by every process of the user.
//
// Document: {"keys": {"<key path in lower case>": {"name": "<path as created>",
//             "values": {"<value name in lower case>": {"name": ..., "type": "REG_SZ",
//             "data": ...}}}}}. Texts are UTF-8; DWORD and QWORD data are numbers,
// binary data is hex.
#include <json/json.h>

#include <functional>
#include <string>

#include "platform/win/Types.h"

namespace plat::reg {

enum class Hive { kClasses, kUser, kMachine };

// $XDG_CONFIG_HOME/trelm/<hive>.json (XDG_CONFIG_HOME defaults to ~/.config); empty
// for the read-only classes hive.
std::string HiveFile(Hive hive);

// Runs `read` on the hive's document as the file holds it now (files are replaced whole,
// so no lock is needed to read one). A missing or unreadable file reads as an empty
// document.
LONG ReadHive(Hive hive, const std::function<LONG(const Json::Value& document)>& read);

// Runs `update` under the exclusive lock and, when it returns ERROR_SUCCESS with
// `changed` set, replaces the file atomically (temporary file, fsync, rename, fsync
// of the folder). An unreadable file is kept aside as "<file>.broken" and the hive
// starts empty, so a damaged file never blocks saving settings.
LONG UpdateHive(Hive hive, const std::function<LONG(Json::Value& document, bool& changed)>& update);

}  // namespace plat::reg
