/*
 * A CBT hook on the calling thread sees each dialog as it is activated, copies its contents into
 * Caught and posts an OK click to it. The code that opened the box then continues as if a user had
 * answered. Tests install the hook once and collect the records afterwards with
 * TakeCaughtMessageBoxes, which also empties the list.
 */
#include "message_boxes.h"

namespace {

HHOOK Hook = nullptr;
std::vector<CaughtMessageBox> Caught;
HWND LastBox = nullptr;

// The message box's text is a static control; Windows gives it the identifier 0xFFFF.
constexpr int kMessageBoxTextId = 0xFFFF;

std::string WindowText(HWND window) {
  char text[2048] = {};
  GetWindowTextA(window, text, sizeof text);
  return text;
}

BOOL CALLBACK FindStaticText(HWND child, LPARAM found) {
  char class_name[32] = {};
  GetClassNameA(child, class_name, sizeof class_name);
  // Returning TRUE keeps the enumeration going, so all children are compared and the longest
  // static text wins.
  if (lstrcmpiA(class_name, "Static") != 0) return TRUE;
  std::string text = WindowText(child);
  auto* longest = reinterpret_cast<std::string*>(found);
  if (text.size() > longest->size()) *longest = text;
  return TRUE;
}

std::string MessageBoxText(HWND box) {
  HWND text_control = GetDlgItem(box, kMessageBoxTextId);
  if (text_control != nullptr) return WindowText(text_control);
  std::string longest;
  EnumChildWindows(box, FindStaticText, reinterpret_cast<LPARAM>(&longest));
  return longest;
}

LRESULT CALLBACK CatchActivation(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HCBT_ACTIVATE) {
    HWND window = reinterpret_cast<HWND>(wparam);
    char class_name[32] = {};
    GetClassNameA(window, class_name, sizeof class_name);
    // #32770 is the window class of Windows dialogs. A box can be activated more than once, and
    // LastBox keeps the repeat from being recorded again.
    if (lstrcmpA(class_name, "#32770") == 0 && window != LastBox) {
      LastBox = window;
      CaughtMessageBox box;
      box.caption = WindowText(window);
      box.text = MessageBoxText(window);
      box.owner = GetWindow(window, GW_OWNER);
      HWND ok = GetDlgItem(window, IDOK);
      box.has_ok = ok != nullptr;
      box.has_cancel = GetDlgItem(window, IDCANCEL) != nullptr;
      Caught.push_back(box);
      // Posted rather than sent, so the click waits in the queue until the hook has returned and
      // the box runs its own message loop.
      PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(ok));
    }
  }
  return CallNextHookEx(Hook, code, wparam, lparam);
}

}  // namespace

bool StartCatchingMessageBoxes() {
  Hook = SetWindowsHookExA(WH_CBT, CatchActivation, nullptr, GetCurrentThreadId());
  return Hook != nullptr;
}

std::vector<CaughtMessageBox> TakeCaughtMessageBoxes() {
  std::vector<CaughtMessageBox> boxes;
  boxes.swap(Caught);
  return boxes;
}
