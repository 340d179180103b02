#include "testing/web_driver.h"

#include <curl/curl.h>

#include <regex>
#include <stdexcept>

namespace murivane::testing {
namespace {

using nlohmann::json;

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct HeaderListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

std::size_t Collect(char* data, std::size_t size, std::size_t count,
                    void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// Nothing that reaches the network on its own: no updates, no sync, no
// first-run pages, no QUIC probes.
json Capabilities(const std::string& chromium,
                  const std::filesystem::path& profile) {
  return {
      {"capabilities",
       {{"alwaysMatch",
         {{"browserName", "chrome"},
          // Back at DOMContentLoaded: a page that waits for a request that
          // is never answered is still seen, and fails fast.
          {"pageLoadStrategy", "eager"},
          {"timeouts", {{"pageLoad", 20000}, {"script", 20000}}},
          {"goog:chromeOptions",
           {{"binary", chromium},
            {"args",
             {"--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
              "--no-first-run", "--disable-background-networking",
              "--disable-component-update", "--disable-sync",
              "--window-size=1024,768",
              "--user-data-dir=" + profile.string()}}}},
          {"goog:loggingPrefs", {{"browser", "ALL"}}}}}}}};
}

}  // namespace

struct WebDriver::CurlHandle {
  std::unique_ptr<CURL, CurlDeleter> handle{curl_easy_init()};
  std::unique_ptr<curl_slist, HeaderListDeleter> headers{
      curl_slist_append(nullptr, "Content-Type: application/json")};
};

WebDriver::WebDriver(const std::string& chromedriver,
                     const std::string& chromium,
                     const std::filesystem::path& scratch)
    : curl_(std::make_unique<CurlHandle>()) {
  if (!std::filesystem::exists(chromedriver))
    throw std::runtime_error(chromedriver + " is missing");
  if (!std::filesystem::exists(chromium))
    throw std::runtime_error(chromium + " is missing");
  std::filesystem::path log = scratch / "chromedriver.log";
  driver_.emplace(scratch, chromedriver, std::vector<std::string>{"--port=0"},
                  log);
  std::string started =
      driver_->AwaitOutput("started successfully on port ", 20);
  std::smatch port;
  if (!std::regex_search(started, port,
                         std::regex("started successfully on port (\\d+)")))
    throw std::runtime_error("chromedriver did not start: " + started);
  base_ = "http://127.0.0.1:" + port[1].str();
  json caps = Capabilities(chromium, scratch / "profile");
  json session = Call("POST", "/session", &caps);
  session_ = session.at("sessionId").get<std::string>();
}

WebDriver::~WebDriver() {
  if (session_.empty()) return;
  try {
    Call("DELETE", "/session/" + session_, nullptr);
  } catch (const std::exception&) {
    // The process group goes with driver_ anyway.
  }
}

void WebDriver::Open(const std::string& url) {
  json body = {{"url", url}};
  Call("POST", "/session/" + session_ + "/url", &body);
}

json WebDriver::Execute(const std::string& script) {
  json body = {{"script", script}, {"args", json::array()}};
  return Call("POST", "/session/" + session_ + "/execute/sync", &body);
}

json WebDriver::BrowserLog() {
  json body = {{"type", "browser"}};
  return Call("POST", "/session/" + session_ + "/se/log", &body);
}

json WebDriver::Call(const char* method, const std::string& path,
                     const json* body) {
  CURL* c = curl_->handle.get();
  curl_easy_reset(c);
  std::string url = base_ + path, payload = body ? body->dump() : "", response;
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method);
  curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 60L);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, curl_->headers.get());
  if (body) {
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, payload.c_str());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE,
                     static_cast<long>(payload.size()));
  }
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &response);
  if (CURLcode r = curl_easy_perform(c); r != CURLE_OK)
    throw std::runtime_error(std::string(method) + " " + path + ": " +
                             curl_easy_strerror(r));
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  if (status != 200)
    throw std::runtime_error(std::string(method) + " " + path + ": " +
                             std::to_string(status) + " " + response);
  return json::parse(response).at("value");
}

}  // namespace murivane::testing
