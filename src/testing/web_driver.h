// Test helper: headless Chromium driven through chromedriver's W3C WebDriver
// interface, to see a page as a browser shows it. Each object starts its own
// chromedriver (on a free port) and browser with a fresh profile, and ends
// both when it goes.
#pragma once

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "testing/server_process.h"

namespace murivane::testing {

class WebDriver {
 public:
  // `scratch` holds the profile and chromedriver's output. Throws
  // std::runtime_error when the browser cannot be started.
  WebDriver(const std::string& chromedriver, const std::string& chromium,
            const std::filesystem::path& scratch);
  ~WebDriver();
  WebDriver(const WebDriver&) = delete;
  WebDriver& operator=(const WebDriver&) = delete;

  void Open(const std::string& url);
  // Runs `script` (a function body) in the page and returns its result.
  nlohmann::json Execute(const std::string& script);
  // The browser's console and error log since the last call.
  nlohmann::json BrowserLog();

 private:
  nlohmann::json Call(const char* method, const std::string& path,
                      const nlohmann::json* body);

  struct CurlHandle;
  std::unique_ptr<CurlHandle> curl_;
  std::optional<ServerProcess> driver_;
  std::string base_;
  std::string session_;
};

}  // namespace murivane::testing
