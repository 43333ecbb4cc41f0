#pragma once
// The firmware image on its way to the device: the download folder, the download, and
// the checks it passes before the pedometer is ordered into its boot loader.
//
// A publisher signs an image for one device model and one offered version: the text
// "trelm-firmware", the model text and the version text (UTF-8, as the service's offer
// names it), each followed by a NUL byte, then the 131,072 image bytes. The raw signature
// (Ed25519, or RSA with SHA-256) lies at the image's address + ".sig". An older image
// replayed with its own signature, or another model's, does not pass for this offer.
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/String.h"

namespace firmware {

constexpr const wchar_t* kDownloadFolder = L"TrelmDownLoad";
constexpr const wchar_t* kImageFile = L"RX442.bin";
// The client's setting that holds the publisher's public key (PEM): an image is written
// only with a good signature. Without the key no firmware update is offered, as the
// updater starts no update without its own key.
constexpr const wchar_t* kPublisherKeyValue = L"FirmwarePublisherKey";
constexpr const char* kSignatureSuffix = ".sig";
// The text that begins what a publisher signs.
constexpr const char* kStatementLabel = "trelm-firmware";

using ImageBytes = std::vector<unsigned char>;

// An image that passed its checks, and the signature it passed with.
struct CheckedImage {
  ImageBytes bytes;
  std::string signature;
  bool empty() const { return bytes.empty(); }
};

// What the service offered for the connected device, taken when an update starts.
struct ImageOffer {
  std::string url;      // the image's address, in the system code page as the offer gave it
  std::string model;    // the device's model text, UTF-8
  std::string version;  // the version the service offered, UTF-8
};

// The offer from the fixed texts the main window keeps (system code page).
ImageOffer MakeOffer(std::string_view url, std::string_view model, std::string_view version);
template <std::size_t U, std::size_t M, std::size_t V>
ImageOffer OfferFrom(const char (&url)[U], const char (&model)[M], const char (&version)[V]) {
  return MakeOffer({url, strnlen(url, U)}, {model, strnlen(model, M)}, {version, strnlen(version, V)});
}

// The publisher key is set: updates can be offered.
bool UpdatesEnabled();

// "<application data>\TrelmDownLoad", made when missing and emptied of every file whose
// name holds ".bin"; empty (after a log line) when the folder cannot be had.
CString PrepareDownloadFolder();
// The image's path in that folder; empty for an empty folder.
CString ImagePathIn(const CString& folder);

// Three tries at the download, into a temporary file beside `imagePath`, which is read
// once. Its bytes pass when they are exactly 131,072 and the publisher's signature over
// them, for the offer's model and version, holds; only then the temporary file becomes
// the image. Returns the bytes that passed, which are what the writer sends, with their
// signature; empty otherwise (logged), with no file left behind. An empty path fails at once.
CheckedImage DownloadImage(const ImageOffer& offer, const CString& imagePath);

// Whether the publisher's signature over the image, for this model and version (UTF-8),
// holds for the key the settings hold now.
bool SignatureHolds(std::string_view model, std::string_view version, const ImageBytes& image,
                    const std::string& signature);

}  // namespace firmware
