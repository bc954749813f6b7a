/*
 * Runs the start menu as its own modal loop. ShowStartMenu opens a window and styles its ImGui
 * context. Until the menu holds a modal result, it polls SDL events, draws one frame with Draw and
 * steps the scripted keys. Draw lays out the title picture, the resolution radio group, the
 * Windowed check box and the start button at fixed positions, and writes each choice straight into
 * the menu's fields. Shown and Underline give captions their accelerator look: the ampersand is
 * stripped and a line is drawn under its letter. Keys never reach ImGui, because the loop handles
 * them itself.
 */
#include "frontends/sdl/SdlStartMenu.h"

#include <imgui.h>

#include <string>

#include "frontends/sdl/SdlCommon.h"
#include "frontends/sdl/SdlImGuiWindow.h"

namespace kelvra_sdl {

namespace {

// The size of the menu window and of its one ImGui window, which Draw places at 0,0 to fill it.
constexpr int kWidth = 317, kHeight = 360;
const ImU32 kRed = IM_COL32(255, 0, 0, 255);
const ImU32 kShadow = IM_COL32(128, 128, 128, 255);
const ImU32 kHighlight = IM_COL32(255, 255, 255, 255);

// "&Windowed" -> "Windowed" and the index of the accelerator letter.
std::string Shown(const char* Caption, int& Accelerator) {
  std::string text;
  Accelerator = -1;
  // Only the last ampersand counts as the accelerator. A trailing '&' is kept as text, and "&&"
  // records the index and keeps one '&'.
  for (const char* p = Caption; *p != '\0'; ++p) {
    if (*p == '&' && p[1] != '\0') {
      Accelerator = static_cast<int>(text.size());
      ++p;
    }
    text += *p;
  }
  return text;
}

// Underlines the accelerator letter of Text drawn at Pos.
void Underline(ImDrawList* List, ImVec2 Pos, const std::string& Text, int Accelerator, ImU32 Colour) {
  if (Accelerator < 0) return;
  // The letter's left and right edges come from measuring the text up to it and up to one past it.
  // For "Windowed" with index 0, x0 is Pos.x and x1 is Pos.x plus the width of "W". The line sits
  // one font size below Pos, so the current font must be the one the text was drawn in.
  const float x0 = Pos.x + ImGui::CalcTextSize(Text.c_str(), Text.c_str() + Accelerator).x;
  const float x1 = Pos.x + ImGui::CalcTextSize(Text.c_str(), Text.c_str() + Accelerator + 1).x;
  const float y = Pos.y + ImGui::GetFontSize();
  List->AddLine(ImVec2(x0, y), ImVec2(x1, y), Colour, 1.0f);
}

void LoweredBevel(ImDrawList* List, ImVec2 a, ImVec2 b) {
  List->AddLine(ImVec2(a.x, a.y), ImVec2(b.x, a.y), kShadow);
  List->AddLine(ImVec2(a.x, a.y), ImVec2(a.x, b.y), kShadow);
  List->AddLine(ImVec2(a.x, b.y - 1), ImVec2(b.x, b.y - 1), kHighlight);
  List->AddLine(ImVec2(b.x - 1, a.y), ImVec2(b.x - 1, b.y), kHighlight);
}

// A radio item with the usual look: a white disc in a grey ring, and a black
// dot in the middle of the chosen one, so the choice reads at a glance.
// Returns whether it was clicked.
bool RadioItem(const char* Label, bool Chosen) {
  ImDrawList* list = ImGui::GetWindowDrawList();
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const float box = ImGui::GetFrameHeight();
  const float textX = box + style.ItemInnerSpacing.x;
  // The invisible button takes the clicks and hovering for both the disc and the label. Its ID is
  // the label, so the five labels must differ.
  const bool clicked = ImGui::InvisibleButton(Label, ImVec2(textX + ImGui::CalcTextSize(Label).x, box));
  const ImGuiCol fill = ImGui::IsItemActive()    ? ImGuiCol_FrameBgActive
                        : ImGui::IsItemHovered() ? ImGuiCol_FrameBgHovered
                                                 : ImGuiCol_FrameBg;
  const ImVec2 centre(pos.x + box / 2, pos.y + box / 2);
  // One pixel less than the frame height keeps the ring inside the button's box.
  const float radius = (box - 1) / 2;
  list->AddCircleFilled(centre, radius, ImGui::GetColorU32(fill));
  list->AddCircle(centre, radius, ImGui::GetColorU32(ImGuiCol_Border));
  if (Chosen) list->AddCircleFilled(centre, radius * 0.45f, ImGui::GetColorU32(ImGuiCol_CheckMark));
  list->AddText(ImVec2(pos.x + textX, pos.y + style.FramePadding.y), ImGui::GetColorU32(ImGuiCol_Text), Label);
  return clicked;
}

// Writes to the style of the current ImGui context, so it must follow Open. The transparent nav
// highlight keeps ImGui's focus frame off the form.
void Style() {
  ImGuiStyle& style = ImGui::GetStyle();
  style.WindowPadding = ImVec2(0, 0);
  style.WindowBorderSize = 0;
  style.FrameBorderSize = 1;
  style.FrameRounding = 0;
  style.ItemInnerSpacing = ImVec2(5, 2);
  style.Colors[ImGuiCol_WindowBg] = ImVec4(0, 0, 0, 1);
  style.Colors[ImGuiCol_Text] = ImVec4(1, 0, 0, 1);
  style.Colors[ImGuiCol_TextDisabled] = ImVec4(0.5f, 0.5f, 0.5f, 1);
  style.Colors[ImGuiCol_FrameBg] = ImVec4(1, 1, 1, 1);
  style.Colors[ImGuiCol_FrameBgHovered] = ImVec4(0.9f, 0.9f, 0.9f, 1);
  style.Colors[ImGuiCol_FrameBgActive] = ImVec4(0.8f, 0.8f, 0.8f, 1);
  style.Colors[ImGuiCol_CheckMark] = ImVec4(0, 0, 0, 1);
  style.Colors[ImGuiCol_Border] = ImVec4(0.5f, 0.5f, 0.5f, 1);
  style.Colors[ImGuiCol_Button] = ImVec4(0.83f, 0.82f, 0.78f, 1);
  style.Colors[ImGuiCol_ButtonHovered] = ImVec4(0.9f, 0.89f, 0.86f, 1);
  style.Colors[ImGuiCol_ButtonActive] = ImVec4(0.7f, 0.69f, 0.66f, 1);
  style.Colors[ImGuiCol_NavHighlight] = ImVec4(0, 0, 0, 0);
}

void Draw(TImGuiWindow& Win, TfrmKelvraStartMenu& Menu) {
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(kWidth, kHeight));
  ImGui::Begin("StartMenu", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBringToFrontOnFocus);
  ImDrawList* list = ImGui::GetWindowDrawList();
  // The bold face stays pushed through the button, so CalcTextSize and Underline measure in the
  // same face the controls are drawn in.
  ImGui::PushFont(Win.Bold);

  // Panel: the form's border of 1, then the lowered bevel; the picture on top.
  LoweredBevel(list, ImVec2(1, 1), ImVec2(kWidth - 1, kHeight - 1));
  if (Win.Title != nullptr) list->AddImage(Win.Title, ImVec2(2, 2), ImVec2(2 + 313, 2 + 200));

  // Radio group: caption on the frame's top line, items below.
  const float groupTop = 210, groupBottom = 306, groupLeft = 8, groupRight = kWidth - 8;
  const ImVec2 captionSize = ImGui::CalcTextSize(kResolutionCaption);
  // The frame's top line runs through the middle of the caption. The black fill behind the caption
  // cuts that stretch of line out, 2 pixels wider than the text on each side, since the text
  // starts at groupLeft + 8.
  const float lineY = groupTop + captionSize.y / 2;
  list->AddRect(ImVec2(groupLeft, lineY), ImVec2(groupRight, groupBottom), kShadow);
  list->AddRectFilled(ImVec2(groupLeft + 6, groupTop), ImVec2(groupLeft + 10 + captionSize.x, groupTop + captionSize.y),
                      IM_COL32(0, 0, 0, 255));
  list->AddText(ImVec2(groupLeft + 8, groupTop), kRed, kResolutionCaption);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(2, 1));
  for (int i = 0; i < 5; ++i) {
    // Items sit 16 pixels apart below the caption. With a caption 13 high, item 0 is at 226 and
    // item 4 at 290, inside the frame's bottom at 306.
    ImGui::SetCursorPos(ImVec2(groupLeft + 10, groupTop + captionSize.y + 3 + 16.0f * static_cast<float>(i)));
    // A click only sets the index; the loop's arrow keys change the same field.
    if (RadioItem(kResolutionItems[i], Menu.rgbResolutionItemIndex == i)) Menu.rgbResolutionItemIndex = i;
  }

  // Check box with its accelerator.
  int accelerator = -1;
  const std::string windowed = Shown(kWindowedCaption, accelerator);
  ImGui::SetCursorPos(ImVec2(groupLeft + 10, 318));
  const ImVec2 boxPos = ImGui::GetCursorScreenPos();
  ImGui::Checkbox(windowed.c_str(), &Menu.chbWindowedChecked);
  // The label's origin is worked out the way Checkbox lays it out: past the square box, which is
  // one frame height wide, plus the inner spacing, and down by the frame padding.
  Underline(list, ImVec2(boxPos.x + ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x,
                         boxPos.y + ImGui::GetStyle().FramePadding.y),
            windowed, accelerator, kRed);
  ImGui::PopStyleVar();

  // The button, bold black on grey.
  const std::string start = Shown(kStartCaption, accelerator);
  const ImVec2 buttonSize(96, 25);
  ImGui::SetCursorPos(ImVec2(groupRight - buttonSize.x, 314));
  const ImVec2 buttonPos = ImGui::GetCursorScreenPos();
  ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0, 0, 0, 1));
  if (ImGui::Button(start.c_str(), buttonSize)) Menu.btnOkClick();
  ImGui::PopStyleColor();
  // ImGui centres button text by default, so the underline starts at the same centred offset
  // inside the 96 x 25 button.
  const ImVec2 textSize = ImGui::CalcTextSize(start.c_str());
  Underline(list,
            ImVec2(buttonPos.x + (buttonSize.x - textSize.x) / 2, buttonPos.y + (buttonSize.y - textSize.y) / 2),
            start, accelerator, IM_COL32(0, 0, 0, 255));
  ImGui::PopFont();

  // The version label along the bottom edge, disabled.
  ImGui::PushFont(Win.Plain);
  // Drawn straight into the list rather than as an item, so it takes no input and does not move
  // the cursor.
  list->AddText(ImVec2(3, kHeight - 3 - ImGui::GetFontSize()), IM_COL32(128, 128, 128, 255), kVersionCaption);
  ImGui::PopFont();
  ImGui::End();
}

}  // namespace

TModalResult ShowStartMenu(TfrmKelvraStartMenu& Menu) {
  TImGuiWindow win;
  // Without a window, the menu counts as left.
  if (!win.Open(kStartMenuCaption, kWidth, kHeight, "menu")) return TModalResult::Cancel;
  Style();
  TScriptedKeys& script = ScriptFor("menu");
  while (Menu.ModalResult == TModalResult::None) {
    // A close requested elsewhere ends the menu before any event is handled or frame is drawn.
    if (CloseRequested) {
      Menu.ModalResult = TModalResult::Cancel;
      break;
    }
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      if (event.type == SDL_QUIT ||
          (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
        Menu.ModalResult = TModalResult::Cancel;
      } else if (event.type == SDL_KEYDOWN) {
        const SDL_Keycode key = event.key.keysym.sym;
        int& index = Menu.rgbResolutionItemIndex;
        if (key == SDLK_ESCAPE) Menu.ModalResult = TModalResult::Cancel;
        else if (key == SDLK_RETURN || key == SDLK_KP_ENTER || key == SDLK_s) Menu.btnOkClick();
        else if (key == SDLK_w) Menu.chbWindowedChecked = !Menu.chbWindowedChecked;
        else if ((key == SDLK_UP || key == SDLK_LEFT) && index > 0) --index;
        else if ((key == SDLK_DOWN || key == SDLK_RIGHT) && index < 4) ++index;
        // Every key-down is consumed here, so ImGui never sees one. The index stays within the
        // five items, 0 to 4; key-ups and other events still go to Feed.
        continue;  // keys are the menu's own; ImGui's navigation stays out
      }
      win.Feed(event);
    }
    // Leaving at once skips drawing a frame after the answer is known.
    if (Menu.ModalResult != TModalResult::None) break;
    win.BeginFrame();
    Draw(win, Menu);
    win.EndFrame();
    // The scripted keys step once per drawn frame, after that frame is shown.
    script.Step(win.Window);
    SDL_Delay(10);  // a menu needs no more than some 60 frames a second
  }
  // Menu.ModalResult is both the loop's condition and the answer returned.
  win.Close();
  return Menu.ModalResult;
}

}  // namespace kelvra_sdl
