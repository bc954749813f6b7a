/*
 * Keeps one process-wide window factory; CreateFormWindow calls it when set, and otherwise returns
 * a TPlainWindow.
 */
#include "shell/DemoKelvraForms.h"

#include <utility>

namespace {
TFormWindowFactory g_factory;
}

void SetFormWindowFactory(TFormWindowFactory Factory) { g_factory = std::move(Factory); }

std::unique_ptr<TFormWindow> CreateFormWindow() {
  if (g_factory) return g_factory();
  return std::make_unique<TPlainWindow>();
}
