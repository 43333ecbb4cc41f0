#pragma once
// The firmware image on its way to the device: the download folder, the download, and
// the checks it passes before the pedometer is ordered into its boot loader.
#include "platform/win/String.h"

namespace firmware {

constexpr const wchar_t* kDownloadFolder = L"TrelmDownLoad";
constexpr const wchar_t* kImageFile = L"RX442.bin";
// The client's setting that holds the publisher's public key (PEM): an image is written
// only with a good signature, fetched from its address + ".sig". Without the key no
// firmware update is offered, as the updater starts no update without its own key.
constexpr const wchar_t* kPublisherKeyValue = L"FirmwarePublisherKey";
constexpr const char* kSignatureSuffix = ".sig";

// The publisher key is set: updates can be offered.
bool UpdatesEnabled();

// "<application data>\TrelmDownLoad", made when missing and emptied of every file whose
// name holds ".bin"; empty (after a log line) when the folder cannot be had.
CString PrepareDownloadFolder();
// The image's path in that folder; empty for an empty folder.
CString ImagePathIn(const CString& folder);

// Three tries at the download; then the checks of ImageAccepted. True when the image may
// be written; otherwise no image file is left behind. An empty path fails at once.
bool DownloadImage(const char* url, const CString& imagePath);

// Exactly 131,072 bytes, and signed with the publisher's key. A refused image is deleted.
bool ImageAccepted(const char* url, const CString& imagePath);

}  // namespace firmware
