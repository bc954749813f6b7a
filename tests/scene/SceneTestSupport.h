// Shared by the scene tests: captures the error boxes the scene shows.
#pragma once

#include <string>
#include <vector>

#include "services/system/SystemCalls.h"

class MessageCapture {
 public:
  MessageCapture() {
    SetMessageHandler([this](const std::string& Caption, const std::string& Text) {
      Captions.push_back(Caption);
      Texts.push_back(Text);
    });
  }
  ~MessageCapture() { SetMessageHandler(nullptr); }
  MessageCapture(const MessageCapture&) = delete;
  MessageCapture& operator=(const MessageCapture&) = delete;

  std::vector<std::string> Captions;
  std::vector<std::string> Texts;
};
