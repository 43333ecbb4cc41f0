#pragma once
#include <string>

// Where a JSON-over-HTTP request goes. Port 0 is the default HTTP port.
struct HttpTarget {
  std::string host;
  unsigned short port = 0;
  std::string path;  // object path, query included
};

// One POST per call through the platform's internet classes; nothing is kept between
// calls but the time-out, so one client may serve several threads.
class CHttpClient {
 public:
  enum Result {
    kNoConnection = 0,  // no connection object for the host
    kCannotConnect = 1,  // no request object, or the host refused the connection
    kTimeout = 2,
    kOtherError = 3,     // the internet error's low 16 bits are in lastError
    kCompleted = 4,      // sent and read to the end, whatever the HTTP status
  };

  CHttpClient() = default;
  void SetTimeOut(int milliseconds) { m_timeout = milliseconds; }
  int TimeOut() const { return m_timeout; }

  // Appends the answer to `reply`. When `status` is not null it receives the answer's HTTP
  // status (0 when none was read), so callers can refuse an answer the server did not
  // send as a success.
  int Post(HttpTarget target, std::string body, int* status, std::string& reply, unsigned short& lastError);

 private:
  int m_timeout = 5000;
};

// A client that lives until the process ends: the controls and the state objects keep
// theirs for the whole run and share them between copies, so none is ever released.
CHttpClient* NewProcessHttpClient();

// A narrow text of the ANSI code page as a wide text.
std::wstring NarrowToWideChs(const std::string& text);
// Replaces a UTF-8 text with the same characters in the ANSI code page.
void Utf8ToAnsiInPlace(std::string& text);
