#include "platform/win32/Win32HostQuestion.h"

#include <string>

#include "platform/win32/Win32Api.h"

namespace tw::win32 {

namespace {

constexpr int kAddressId = 101;
constexpr int kAtLoginId = 102;

struct Exchange {
    HostAnswer Answer;
};

INT_PTR CALLBACK QuestionProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* exchange = reinterpret_cast<Exchange*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG:
            exchange = reinterpret_cast<Exchange*>(lParam);
            SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            SetDlgItemTextW(dialog, kAddressId, Wide(exchange->Answer.Address).c_str());
            CheckDlgButton(dialog, kAtLoginId,
                           exchange->Answer.StartAtLogin ? BST_CHECKED : BST_UNCHECKED);
            SetForegroundWindow(dialog);
            return TRUE;  // the focus goes to the address
        case WM_COMMAND:
            // Enter is OK; Escape and the close box are IDCANCEL.
            if (LOWORD(wParam) == IDOK) {
                HWND edit = GetDlgItem(dialog, kAddressId);
                std::wstring text(static_cast<size_t>(GetWindowTextLengthW(edit)) + 1, L'\0');
                text.resize(static_cast<size_t>(
                    GetWindowTextW(edit, text.data(), static_cast<int>(text.size()))));
                exchange->Answer.Address = FromWide(text);
                exchange->Answer.StartAtLogin =
                    IsDlgButtonChecked(dialog, kAtLoginId) == BST_CHECKED;
                EndDialog(dialog, IDOK);
                return TRUE;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, IDCANCEL);
                return TRUE;
            }
            return FALSE;
        default: return FALSE;
    }
}

}  // namespace

std::optional<HostAnswer> Win32HostQuestion::Ask(const HostAnswer& shown) {
    Exchange exchange{shown};
    const INT_PTR result = DialogBoxParamW(GetModuleHandleW(nullptr), L"ASK_HOST", nullptr,
                                           QuestionProc, reinterpret_cast<LPARAM>(&exchange));
    if (result != IDOK) {
        return std::nullopt;
    }
    return exchange.Answer;
}

}  // namespace tw::win32
