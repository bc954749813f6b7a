// DemoKelvraLoad: the small window that shows the loading progress. The gauge
// state lives here; the platform realises the window and lets the message
// loop run when asked.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

// The window as the platform shows it.
class TLoadingView {
 public:
  virtual ~TLoadingView() = default;
  // Draws the gauge at Progress of MaxValue and lets the message loop run once.
  virtual void Update(int32_t Progress, int32_t MaxValue) = 0;
};

class TfrmKelvraLoad {
 public:
  // The gauge (ProgressBar): 0..100 until told otherwise.
  int32_t MinValue = 0;
  int32_t MaxValue = 100;
  int32_t Progress = 0;
  std::unique_ptr<TLoadingView> View;

  void AddProgress(int32_t Value);
  void ProcessMessages();
};

// The loading window while it exists, else null.
extern TfrmKelvraLoad* LoadingForm;

// Makes the window's view; empty: no window is shown (the gauge still counts).
using TLoadingViewFactory = std::function<std::unique_ptr<TLoadingView>()>;
void SetLoadingViewFactory(TLoadingViewFactory Factory);
const TLoadingViewFactory& LoadingViewFactory();

void ShowLoading();
void SetLoadingMax(int32_t Value);
void StepLoading();
void HideLoading();
