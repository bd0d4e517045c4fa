#include "http_client.h"

#include <cstddef>
#include <memory>
#include <string_view>

#include "curl_lib.h"
#include "posix.h"
#include "signals.h"

namespace velmora {
namespace {

// The first of two variables that holds a non-empty value.
std::string envFirst(const char* a, const char* b) {
  std::string v = envOr(a);
  return v.empty() ? envOr(b) : v;
}

bool isHTTPS(std::string_view url) {
  constexpr std::string_view scheme = "https://";
  if (url.size() < scheme.size()) return false;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    char c = url[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != scheme[i]) return false;
  }
  return true;
}

// The standard reason phrases, for answers that carry none (HTTP/2 has none).
std::string_view standardReason(long code) {
  switch (code) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Request Entity Too Large";
    case 414: return "Request URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Requested Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 425: return "Too Early";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 511: return "Network Authentication Required";
    default: return "";
  }
}

// One transfer's state, shared with libcurl's callbacks.
struct transfer {
  const curlAPI* c = nullptr;
  CURL* h = nullptr;
  std::string body;
  std::string statusLine;  // the last one seen: the final answer's after redirects
  bool cut = false;        // stopped at bodyLimit
  bool notOK = false;      // stopped because the answer is not 200
};

std::size_t onHeader(char* p, std::size_t size, std::size_t n, void* ud) {
  auto* t = static_cast<transfer*>(ud);
  std::string_view line(p, size * n);
  if (line.starts_with("HTTP/")) t->statusLine.assign(line);
  return size * n;
}

std::size_t onBody(char* p, std::size_t size, std::size_t n, void* ud) {
  auto* t = static_cast<transfer*>(ud);
  n *= size;
  long code = 0;
  t->c->easy_getinfo(t->h, CURLINFO_RESPONSE_CODE, &code);
  if (code != 200) {
    // Only the status matters then; the body is not wanted.
    t->notOK = true;
    return 0;
  }
  std::size_t room = bodyLimit - t->body.size();
  if (n > room) {
    t->body.append(p, room);
    t->cut = true;
    return room;  // short count: libcurl stops the transfer
  }
  t->body.append(p, n);
  return n;
}

// "404 Not Found": the code and the reason phrase of the status line, or the
// standard phrase when the line carries none.
std::string statusText(long code, std::string_view line) {
  // "HTTP/1.1 404 Not Found\r\n": skip the version and the code.
  std::size_t sp = line.find(' ');
  std::string_view reason;
  if (sp != std::string_view::npos) {
    std::string_view rest = line.substr(sp + 1);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    std::size_t end = rest.find(' ');
    reason = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                               reason.back() == ' ' || reason.back() == '\t')) {
      reason.remove_suffix(1);
    }
  }
  if (reason.empty()) reason = standardReason(code);
  std::string text = std::to_string(code);
  if (!reason.empty()) text.append(" ").append(reason);
  return text;
}

// libcurl calls this often during a transfer and about once a second while it
// waits for anything (connecting, an answer that never comes): a stop signal
// ends the transfer within that second, not at the time-out.
int onProgress(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) { return stopSignal() != 0 ? 1 : 0; }

struct curlFree {
  decltype(&curl_easy_cleanup) cleanup;
  void operator()(CURL* h) const { cleanup(h); }
};

// Only http and https, and from https redirects to https alone. The string
// options came with libcurl 7.85; an older libcurl refuses them and takes the
// bitmask options, which mean the same. The string options' error stands when
// neither form is accepted.
CURLcode limitProtocols(const curlAPI& c, CURL* h, bool https) {
  CURLcode rc = c.easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  if (rc == CURLE_OK)
    rc = c.easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, https ? "https" : "http,https");
  if (rc == CURLE_OK) return rc;
  constexpr long web = CURLPROTO_HTTP | CURLPROTO_HTTPS;
  // Deprecated since 7.85 in favour of the string forms, and still honoured.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  CURLcode old = c.easy_setopt(h, CURLOPT_PROTOCOLS, web);
  if (old == CURLE_OK)
    old = c.easy_setopt(h, CURLOPT_REDIR_PROTOCOLS, https ? long{CURLPROTO_HTTPS} : web);
#pragma GCC diagnostic pop
  return old == CURLE_OK ? old : rc;
}

}  // namespace

fetched get(const std::string& url, std::chrono::milliseconds timeout) {
  // libcurl is loaded here, on the first request, and not at start-up.
  return getWith(libcurl(), url, timeout);
}

fetched getWith(const curlLib& lib, const std::string& url, std::chrono::milliseconds timeout) {
  if (lib.err) return {"", url + ": " + *lib.err};
  const curlAPI& c = lib.api;
  std::unique_ptr<CURL, curlFree> handle(c.easy_init(), curlFree{c.easy_cleanup});
  if (!handle) return {"", url + ": curl_easy_init failed"};
  CURL* h = handle.get();
  transfer t;
  t.c = &c;
  t.h = h;
  char errbuf[CURL_ERROR_SIZE] = {};

  // Only the web's schemes, and once on https never off it: a script that runs
  // must not arrive over a connection that anybody could have changed.
  const bool https = isHTTPS(url);
  const std::string proxy =
      https ? envFirst("HTTPS_PROXY", "https_proxy") : envFirst("HTTP_PROXY", "http_proxy");
  const std::string noProxy = envFirst("NO_PROXY", "no_proxy");

  // The settings that keep the download safe must hold, or nothing is fetched.
  for (CURLcode rc :
       {limitProtocols(c, h, https),
        c.easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L),
        c.easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L)}) {
    if (rc != CURLE_OK) return {"", url + ": " + c.easy_strerror(rc)};
  }
  c.easy_setopt(h, CURLOPT_URL, url.c_str());
  c.easy_setopt(h, CURLOPT_HTTPGET, 1L);
  c.easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  c.easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  c.easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  c.easy_setopt(h, CURLOPT_NOSIGNAL, 1L);  // no SIGALRM: jobs run on threads
  // An explicit proxy, "" for none, so that libcurl's own lookup (which also
  // reads ALL_PROXY and prefers lower-case names) plays no part.
  c.easy_setopt(h, CURLOPT_PROXY, proxy.c_str());
  c.easy_setopt(h, CURLOPT_NOPROXY, noProxy.c_str());
  c.easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  c.easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
  c.easy_setopt(h, CURLOPT_HEADERDATA, &t);
  c.easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
  c.easy_setopt(h, CURLOPT_WRITEDATA, &t);
  c.easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
  c.easy_setopt(h, CURLOPT_NOPROGRESS, 0L);

  CURLcode rc = c.easy_perform(h);
  long code = 0;
  c.easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);

  const bool stoppedByUs = rc == CURLE_WRITE_ERROR && (t.cut || t.notOK);
  if (rc == CURLE_OK || stoppedByUs) {
    if (code != 200) return {"", url + ": " + statusText(code, t.statusLine)};
    return {std::move(t.body), std::nullopt};
  }
  std::string reason = errbuf[0] != '\0' ? errbuf : c.easy_strerror(rc);
  // The final answer began (status 200) and its body broke off: keep what came.
  if (code == 200 && !t.notOK) return {std::move(t.body), url + ": " + reason};
  return {"", url + ": " + reason};
}

}  // namespace velmora
