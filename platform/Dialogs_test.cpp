#include "platform/Dialogs.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace talq;
namespace fs = std::filesystem;

namespace {

struct Answer {
    fs::path file;
    int step = 0;
};

// Plays the user of the open dialog: picks the file, then presses Open.
gboolean answerFileDialog(gpointer data)
{
    auto* answer = static_cast<Answer*>(data);
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next) {
        if (!GTK_IS_FILE_CHOOSER_DIALOG(w->data) || !gtk_widget_get_visible(GTK_WIDGET(w->data)))
            continue;
        if (answer->step == 0)
            gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(w->data), answer->file.c_str());
        else
            gtk_dialog_response(GTK_DIALOG(w->data), GTK_RESPONSE_ACCEPT);
        answer->step += 1;
    }
    g_list_free(windows);
    return answer->step < 2 ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

} // namespace

// Runs only with a display (the ctest entry runs it on a virtual one). Every test has the same
// data folder: GTK's list of recent files keeps the path it first saw.
class FileDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "no display";
        fs::remove_all(folder);
        fs::create_directories(folder / "data");
        setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    }
    void TearDown() override { fs::remove_all(folder); }
    // Shows the key-opening dialog and answers it with `key` once it is up.
    fs::path chooseKey(const fs::path& key)
    {
        FileDialogRequest request;
        request.title = "Open";
        request.filterName = "TALQ character key";
        request.filterPattern = "*.talqkey";
        Answer answer{key};
        g_timeout_add(300, answerFileDialog, &answer);
        return showFileDialog(nullptr, request);
    }
    const fs::path folder = fs::temp_directory_path() / ("talq-dialogs-" + std::to_string(::getpid()));
};

TEST_F(FileDialog, ChosenKeysStayOutOfRecentFiles)
{
    const fs::path key = folder / "mine.talqkey";
    std::ofstream(key) << "key";

    const fs::path chosen = chooseKey(key);
    ASSERT_EQ(chosen, key);

    gchar* uri = g_filename_to_uri(key.c_str(), nullptr, nullptr);
    EXPECT_FALSE(gtk_recent_manager_has_item(gtk_recent_manager_get_default(), uri));
    g_free(uri);
    for (int i = 0; i < 20; ++i) // let a pending write of the list happen
        g_main_context_iteration(nullptr, FALSE);
    std::ifstream list(folder / "data" / "recently-used.xbel");
    std::string text((std::istreambuf_iterator<char>(list)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("mine.talqkey"), std::string::npos);
}

// Where the desktop's settings store cannot be written (no session bus here), a dialog still
// prints nothing on the terminal.
TEST_F(FileDialog, SaysNothingOnTheTerminal)
{
    const fs::path key = folder / "quiet.talqkey";
    std::ofstream(key) << "key";

    ::testing::internal::CaptureStderr();
    const fs::path chosen = chooseKey(key);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(chosen, key);
    EXPECT_EQ(said, "");
}
