#pragma once
// Modal dialogs of the start-up identity choice (GTK 3), and the user-data protection of the
// legacy identity file, which this platform does not have. Main thread only. The records are
// plain values so callers can script the answers in place of the real dialogs.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace talq {

struct NativeWindow;

// Answers of a message box, with the Windows numbers; 0 when no dialog could be shown.
enum : int {
    dialogOk = 1,
    dialogCancel = 2,
    dialogYes = 6,
    dialogNo = 7,
};

enum class DialogButtons { OkCancel, YesNo, Ok };
enum class DialogIcon { Warning, Question, Information, Error };

struct MessageBoxRequest {
    std::string caption;
    std::string text;
    DialogButtons buttons = DialogButtons::OkCancel;
    DialogIcon icon = DialogIcon::Warning;
};

struct CommandLink {
    int id = 0;
    std::string text; // first line, a line feed, then the note
};

// A choice of command links and a Cancel button.
struct TaskDialogRequest {
    std::string windowTitle;
    std::string mainInstruction;
    std::string content;
    int iconResource = 0; // embedded icon shown as the main icon
    std::vector<CommandLink> links;
    int defaultButton = 0;
};

struct FileDialogRequest {
    bool save = false;
    std::string title;
    std::string filterName;
    std::string filterPattern;    // "*.ext"
    std::string defaultExtension; // appended to a saved name typed without an extension
    std::string proposedName;     // save mode only
};

// The answer (dialogOk, dialogCancel, dialogYes, dialogNo), or 0 when the box cannot be shown.
int showMessageBox(NativeWindow* owner, const MessageBoxRequest& request);
// The chosen link's id, dialogCancel when cancelled, or -1 when the dialog cannot be shown.
int showTaskDialog(NativeWindow* owner, const TaskDialogRequest& request);
// The chosen path, or an empty path when cancelled or when no dialog can be shown.
std::filesystem::path showFileDialog(NativeWindow* owner, const FileDialogRequest& request);

// Unprotects data protected for the current user. This platform has no such protection, so it
// always reports that the data cannot be read (false, plain left empty).
bool unprotectUserData(std::span<const std::uint8_t> protectedBytes, std::string& plain);

} // namespace talq
