/*
 * Keeps one global loading form, which ShowLoading makes with a view only when a factory is set.
 * SetLoadingMax and StepLoading do nothing before the form exists, and HideLoading deletes it.
 */
#include "shell/DemoKelvraLoad.h"

#include <utility>

TfrmKelvraLoad* LoadingForm = nullptr;

namespace {
TLoadingViewFactory g_factory;
}

void SetLoadingViewFactory(TLoadingViewFactory Factory) { g_factory = std::move(Factory); }

const TLoadingViewFactory& LoadingViewFactory() { return g_factory; }

void TfrmKelvraLoad::AddProgress(int32_t Value) {
  // The gauge stays within its range, like the toolkit's.
  int64_t next = static_cast<int64_t>(Progress) + Value;
  // Summing in 64 bits first keeps a large Value from overflowing: Progress 95 plus 10 with
  // MaxValue 100 clamps to 100.
  if (next > MaxValue) next = MaxValue;
  if (next < MinValue) next = MinValue;
  Progress = static_cast<int32_t>(next);
}

void TfrmKelvraLoad::ProcessMessages() {
  if (View) View->Update(Progress, MaxValue);
}

void ShowLoading() {
  if (LoadingForm == nullptr) {
    LoadingForm = new TfrmKelvraLoad;
    if (g_factory) LoadingForm->View = g_factory();
  }
  LoadingForm->ProcessMessages();
}

void SetLoadingMax(int32_t Value) {
  if (LoadingForm != nullptr) LoadingForm->MaxValue = Value;
}

void StepLoading() {
  if (LoadingForm == nullptr) return;
  LoadingForm->AddProgress(1);
  LoadingForm->ProcessMessages();
}

void HideLoading() {
  delete LoadingForm;
  LoadingForm = nullptr;
}
