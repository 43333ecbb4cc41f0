/*
 * Serves files held in memory over one GET route, for tests of downloads. One mutex guards the
 * files, the request list and the holds. One condition variable wakes held requests as well as the
 * destructor that waits for them, so each change is announced to all.
 */
#include "FirmwareFiles.h"

#include <httplib.h>

#include <chrono>

namespace fake {

FirmwareFiles::FirmwareFiles(FakeService& service) {
  service.Handle("GET", std::string(kPath) + "(.+)", [this](const httplib::Request& req, httplib::Response& res) {
    const std::string name = req.matches.size() > 1 ? req.matches[1].str() : std::string();
    std::unique_lock<std::mutex> lock(mutex_);
    requests_.push_back(name);
    if (held_.count(name)) {
      ++waiting_;
      // The wait gives up the mutex, so Put, Remove and Release still work meanwhile; after two
      // minutes the request goes on although still held.
      released_.wait_for(lock, std::chrono::minutes(2), [&] { return closing_ || !held_.count(name); });
      --waiting_;
      released_.notify_all();
    }
    // Looked up after the wait, so a held request answers with what is stored when it is let go.
    auto it = files_.find(name);
    if (it == files_.end()) {
      res.status = 404;
      res.set_content("not found", "text/plain");
      return;
    }
    res.status = 200;
    res.set_content(it->second, "application/octet-stream");
  });
}

FirmwareFiles::~FirmwareFiles() {
  std::unique_lock<std::mutex> lock(mutex_);
  closing_ = true;
  released_.notify_all();
  released_.wait(lock, [&] { return waiting_ == 0; });
}

void FirmwareFiles::Hold(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  held_.insert(name);
}

void FirmwareFiles::Release() {
  std::lock_guard<std::mutex> lock(mutex_);
  held_.clear();
  released_.notify_all();
}

void FirmwareFiles::Put(const std::string& name, std::string bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  files_[name] = std::move(bytes);
}

void FirmwareFiles::PutSigned(const std::string& name, const std::string& image,
                              const testing_support::SigningKey& key, const std::string& model,
                              const std::string& version) {
  Put(name, image);
  // No lock is taken here: Put takes the mutex, which is not recursive.
  Put(name + ".sig", key.Sign(testing_support::FirmwareStatement(model, version, image)));
}

void FirmwareFiles::Remove(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  files_.erase(name);
}

std::vector<std::string> FirmwareFiles::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

std::string FirmwareFiles::Url(int port, const std::string& name) {
  return "http://127.0.0.1:" + std::to_string(port) + kPath + name;
}

std::string FirmwareFiles::SampleImage(unsigned seed) {
  std::string image(131072, '\0');
  // The unsigned arithmetic wraps, so a seed gives the same image each time. Bits 16 to 23 are
  // used because the lowest bits of such a generator repeat after a few steps.
  unsigned state = seed * 2654435761u + 12345u;
  for (char& byte : image) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<char>(state >> 16);
  }
  return image;
}

}  // namespace fake
