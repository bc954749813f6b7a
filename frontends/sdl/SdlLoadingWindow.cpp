#include "frontends/sdl/SdlLoadingWindow.h"

#include <imgui.h>

#include <string>

#include "frontends/sdl/SdlCommon.h"
#include "frontends/sdl/SdlImGuiWindow.h"
#include "shell/DemoKelvraStartMenu.h"

namespace kelvra_sdl {

namespace {

constexpr int kWidth = 313, kHeight = 213, kGaugeHeight = 15;
const ImU32 kTeal = IM_COL32(0, 128, 128, 255);
const ImU32 kAqua = IM_COL32(0, 255, 255, 255);
const ImU32 kBlack = IM_COL32(0, 0, 0, 255);

class TSdlLoadingView : public TLoadingView {
 public:
  bool Open() { return Win.Open(kStartMenuCaption, kWidth, kHeight, "loading"); }

  void Update(int32_t Progress, int32_t MaxValue) override {
    // The message loop runs once: the window is drawn and events are
    // handled; a request to close is kept for the main form.
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      if (event.type == SDL_QUIT) CloseRequested = 1;
      Win.Feed(event);
    }
    // Loading is quicker than the display: a redraw for every asset would
    // cost more than the asset, so the gauge is drawn at most once a refresh,
    // and always when it first shows and when it is full.
    const uint64_t now = SDL_GetTicks64();
    const bool due = !Drawn || Progress >= MaxValue || now - LastDraw >= kRedrawMs;
    if (!due) return;
    Drawn = true;
    LastDraw = now;
    Win.BeginFrame();
    Draw(Progress, MaxValue);
    Win.EndFrame();
  }

 private:
  void Draw(int32_t Progress, int32_t MaxValue) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(kWidth, kHeight));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::Begin("Loading", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoInputs);
    ImDrawList* list = ImGui::GetWindowDrawList();
    const float panelBottom = kHeight - kGaugeHeight;
    list->AddRectFilled(ImVec2(0, 0), ImVec2(kWidth, kHeight), kTeal);
    // The panel's lowered bevel, the picture inside it at the top.
    list->AddLine(ImVec2(0, 0), ImVec2(kWidth, 0), IM_COL32(0, 64, 64, 255));
    list->AddLine(ImVec2(0, 0), ImVec2(0, panelBottom), IM_COL32(0, 64, 64, 255));
    list->AddLine(ImVec2(0, panelBottom - 1), ImVec2(kWidth, panelBottom - 1), IM_COL32(128, 255, 255, 255));
    list->AddLine(ImVec2(kWidth - 1, 0), ImVec2(kWidth - 1, panelBottom), IM_COL32(128, 255, 255, 255));
    if (Win.Title != nullptr) {
      list->PushClipRect(ImVec2(2, 2), ImVec2(kWidth - 2, panelBottom - 1), true);
      list->AddImage(Win.Title, ImVec2(2, 2), ImVec2(2 + 313, 2 + 200));
      list->PopClipRect();
    }

    // The gauge: aqua on black with the percentage, drawn in the other colour
    // over the filled part.
    const float top = panelBottom, bottom = kHeight;
    const int percent = MaxValue > 0 ? static_cast<int>(static_cast<int64_t>(Progress) * 100 / MaxValue) : 0;
    const float filled = static_cast<float>(kWidth) * static_cast<float>(percent) / 100.0f;
    list->AddRectFilled(ImVec2(0, top), ImVec2(kWidth, bottom), kBlack);
    list->AddRectFilled(ImVec2(0, top), ImVec2(filled, bottom), kAqua);
    ImGui::PushFont(Win.Plain);
    const std::string text = std::to_string(percent) + "%";
    const ImVec2 size = ImGui::CalcTextSize(text.c_str());
    const ImVec2 at((kWidth - size.x) / 2, top + (kGaugeHeight - size.y) / 2);
    list->PushClipRect(ImVec2(0, top), ImVec2(filled, bottom), false);
    list->AddText(at, kBlack, text.c_str());
    list->PopClipRect();
    list->PushClipRect(ImVec2(filled, top), ImVec2(kWidth, bottom), false);
    list->AddText(at, kAqua, text.c_str());
    list->PopClipRect();
    ImGui::PopFont();
    ImGui::End();
    ImGui::PopStyleVar(2);
  }

  static constexpr uint64_t kRedrawMs = 16;
  TImGuiWindow Win;
  bool Drawn = false;
  uint64_t LastDraw = 0;
};

}  // namespace

std::unique_ptr<TLoadingView> CreateLoadingView() {
  auto view = std::make_unique<TSdlLoadingView>();
  if (!view->Open()) return nullptr;
  return view;
}

}  // namespace kelvra_sdl
