#pragma once
// The class-library internet classes the system's code uses, over the internet API of
// WinInet.h. As in the class library, failures of GetHttpConnection, SendRequest and Read
// throw a heap-allocated CInternetException that the catcher releases with Delete().
#include "platform/net/WinInet.h"
#include "platform/win/String.h"

#define HTTP_VERB_POST 0
#define HTTP_VERB_GET 1
#define HTTP_VERB_HEAD 2

#define AFX_INET_SERVICE_HTTP 3
#define AFX_INET_SERVICE_HTTPS 4
#define AFX_INET_SERVICE_UNK 0x1000

class CInternetException {
 public:
  explicit CInternetException(DWORD error) : m_dwError(error) {}
  virtual ~CInternetException() = default;
  void Delete() { delete this; }
  // The error's text, cut to fit `size` characters with the terminator.
  BOOL GetErrorMessage(LPTSTR text, UINT size, PUINT helpContext = nullptr) const;

  DWORD m_dwError;
  DWORD_PTR m_dwContext = 0;
};

class CHttpConnection;
class CHttpFile;

class CInternetSession {
 public:
  // A null agent is the program's name.
  explicit CInternetSession(LPCTSTR agent = nullptr, DWORD_PTR context = 1,
                            DWORD accessType = PRE_CONFIG_INTERNET_ACCESS, LPCTSTR proxyName = nullptr,
                            LPCTSTR proxyBypass = nullptr, DWORD flags = 0);
  virtual ~CInternetSession();
  CInternetSession(const CInternetSession&) = delete;
  CInternetSession& operator=(const CInternetSession&) = delete;

  BOOL SetOption(DWORD option, DWORD value, DWORD flags = 0);
  // The caller deletes the connection.
  CHttpConnection* GetHttpConnection(LPCTSTR server, INTERNET_PORT port = INTERNET_INVALID_PORT_NUMBER,
                                     LPCTSTR user = nullptr, LPCTSTR password = nullptr);
  CHttpConnection* GetHttpConnection(LPCTSTR server, DWORD flags, INTERNET_PORT port = INTERNET_INVALID_PORT_NUMBER,
                                     LPCTSTR user = nullptr, LPCTSTR password = nullptr);
  virtual void Close();

  operator HINTERNET() const { return m_hSession; }
  DWORD_PTR GetContext() const { return m_dwContext; }

 private:
  HINTERNET m_hSession = nullptr;
  DWORD_PTR m_dwContext;
};

class CHttpConnection {
 public:
  CHttpConnection(CInternetSession* session, HINTERNET connection, DWORD flags, DWORD_PTR context);
  virtual ~CHttpConnection();
  CHttpConnection(const CHttpConnection&) = delete;
  CHttpConnection& operator=(const CHttpConnection&) = delete;

  // The caller deletes the file. Null (with GetLastError) when no request can be made.
  CHttpFile* OpenRequest(LPCTSTR verb, LPCTSTR object, LPCTSTR referrer = nullptr, DWORD_PTR context = 1,
                         LPCTSTR* acceptTypes = nullptr, LPCTSTR version = nullptr,
                         DWORD flags = INTERNET_FLAG_EXISTING_CONNECT);
  CHttpFile* OpenRequest(int verb, LPCTSTR object, LPCTSTR referrer = nullptr, DWORD_PTR context = 1,
                         LPCTSTR* acceptTypes = nullptr, LPCTSTR version = nullptr,
                         DWORD flags = INTERNET_FLAG_EXISTING_CONNECT);
  virtual void Close();

  operator HINTERNET() const { return m_hConnection; }

 private:
  HINTERNET m_hConnection;
  DWORD m_dwFlags;
  DWORD_PTR m_dwContext;
};

class CHttpFile {
 public:
  CHttpFile(HINTERNET request, DWORD_PTR context);
  virtual ~CHttpFile();
  CHttpFile(const CHttpFile&) = delete;
  CHttpFile& operator=(const CHttpFile&) = delete;

  BOOL AddRequestHeaders(LPCTSTR headers, DWORD modifiers = HTTP_ADDREQ_FLAG_ADD_IF_NEW, int length = -1);
  BOOL SendRequest(LPCTSTR headers = nullptr, DWORD headersLength = 0, LPVOID optional = nullptr,
                   DWORD optionalLength = 0);
  BOOL SendRequest(const CString& headers, LPVOID optional = nullptr, DWORD optionalLength = 0);
  BOOL QueryInfoStatusCode(DWORD& status) const;
  BOOL QueryInfo(DWORD level, CString& text, LPDWORD index = nullptr) const;
  BOOL QueryInfo(DWORD level, DWORD& value, LPDWORD index = nullptr) const;
  // Bytes read; 0 at the end of the body.
  virtual UINT Read(void* buffer, UINT count);
  virtual void Close();

  operator HINTERNET() const { return m_hFile; }

 private:
  HINTERNET m_hFile;
  DWORD_PTR m_dwContext;
};

// Splits a URL into its service type, server, object (path and query) and port.
BOOL AfxParseURL(LPCTSTR url, DWORD& serviceType, CString& server, CString& object, INTERNET_PORT& port);
