// Walks through every screen and dialog of the main window at the sizes it is
// given and saves one PNG per view: the authentication pages, the shell with
// its rail or bottom bar, the account menu, the dialogs and the snack bars.
// Run by scripts/screenshots under xvfb against the in-process devserver:
//   screen_tour <output folder> 600x600 1280x800

#include "common/services/environment.h"
#include "common/services/url_state_provider.h"
#include "common/theme/app_theme.h"
#include "common/web_search/web_search_dialog.h"
#include "common/widgets/snack_bar.h"
#include "features/authentication/auth_screens_fixture.h"
#include "features/authentication/view_models/sign_up_form.h"
#include "features/authentication/views/auth_page.h"
#include "features/authentication/views/email_confirmation_screen.h"
#include "features/authentication/views/email_screen.h"
#include "features/authentication/views/form_button.h"
#include "features/authentication/views/password_screen.h"
#include "features/authentication/views/user_name_screen.h"
#include "common/rich_text/rich_text_controller.h"
#include "features/automation/models/script_node.h"
#include "features/automation/views/canvas/scenario_canvas.h"
#include "features/automation/views/cell_editor/cell_card.h"
#include "features/automation/views/cell_editor/custom_script_edit_panel.h"
#include "features/automation/views/new_scenario_screen.h"
#include "features/board/views/board_detail_screen.h"
#include "features/board/views/board_post_dialog.h"
#include "features/board/views/boarding_screen.h"
#include "features/calendar/views/calendar_screen.h"
#include "features/calendar/views/calendar_view/calendar_view.h"
#include "features/calendar/views/projects/active_projects_tab.h"
#include "features/calendar/views/projects/add_todo_dialog.h"
#include "features/calendar/views/projects/project_card.h"
#include "features/calendar/views/projects/projects_panel.h"
#include "features/calendar/views/tasks_window_app.h"
#include "features/calendar/views/user_search/calendar_user_search.h"
#include "features/calendar/views/widgets/project_creation_dialog.h"
#include "common/rich_text/rich_text_controller.h"
#include "common/rich_text/rich_text_editor.h"
#include "core/delta/note_embeds.h"
#include "features/canvas/views/create_canvas_dialog.h"
#include "features/canvas/views/excalidraw_screen.h"
#include "common/mind_map/markmap_dialog.h"
#include "features/notes/models/table_embed_data.h"
#include "features/notes/views/note_screen.h"
#include "features/notes/views/note_screen/note_editor_tools.h"
#include "features/notes/views/widgets/note_editor_embeds.h"
#include "features/notification/views/notification_center_screen.h"
#include "features/users/views/user_profile_screen.h"
#include "platform/window_channel/window_channel.h"
#include "support/fakes/fake_page_server.h"
#include "support/fakes/fake_search_engine.h"
#include "support/widgets/widget_helpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolTip>
#include <cstdio>

using namespace vantorel;
using namespace vantorel::testing;

namespace {

// Drives the application's main window through its views against a seeded backend and saves a PNG
// of each state worth seeing. main() fills the database and then calls run() once per window size;
// run() does a signed-out pass followed by a signed-in pass that ends with signing out, so the
// next size can start at the login page again. The steps look widgets up by object name, act on
// them, wait, and then shoot. A missing widget is reported on stderr and its step skipped, so the
// tour goes on. Steps that switch a panel, view or note usually switch it back, because the same
// window serves the later shots.
class Tour {
public:
    Tour(BackendHarness& harness, QString folder) : window_(harness), folder_(std::move(folder)) {}

    void run(QSize size)
    {
        // Set first because dir() builds the output folder from it: 600x600 writes into
        // "<folder>/600x600".
        size_ = size;
        // Creates missing parent folders too and accepts an existing one. Saving a picture does
        // not create folders by itself.
        QDir().mkpath(dir());
        root().resize(size);
        // shootScreen() copies the window's area from the display, so the window has to lie where
        // the screen can show it.
        root().move(0, 0);
        signedOut();
        signedIn();
    }

    AuthWindow& window() { return window_; }

private:
    app::Tessaline& root() { return *window_.root; }
    QString dir() const { return folder_ + QStringLiteral("/%1x%2").arg(size_.width()).arg(size_.height()); }

    template <typename T>
    T* find(const QString& name)
    {
        // Dialogs, menus and pop-ups are top-level windows of their own, so searching the main
        // window alone would miss them. Only the top-level window is tested for visibility: a
        // hidden child of a visible window can still be returned. The first match wins.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->isVisible())
                continue;
            // findChild() looks at descendants only, so a dialog asked for by its own name has to
            // be compared separately.
            if (top->objectName() == name)
                if (auto* found = qobject_cast<T*>(top))
                    return found;
            if (auto* found = top->findChild<T*>(name))
                return found;
        }
        // Callers get null and carry on. When find() is polled inside waitFor(), this line is
        // printed for each failed look.
        std::fprintf(stderr, "screen_tour: no %s\n", qPrintable(name));
        return nullptr;
    }
    void click(const QString& name)
    {
        // The event goes straight to the found widget, at its centre. With no such widget nothing
        // is clicked and the next shot shows the view unchanged.
        if (auto* w = find<QWidget>(name))
            QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }
    void type(const QString& name, const QString& text)
    {
        // Replaces the whole text in one go. setText() emits textChanged but not textEdited, so
        // handlers of the latter do not run.
        if (auto* edit = find<QLineEdit>(name)) {
            edit->setFocus();
            edit->setText(text);
        }
    }
    // Runs the event loop while waiting, so animations, timers and network replies proceed. A
    // plain sleep would freeze them.
    void settle(int ms = 450) { QTest::qWait(ms); }
    bool waitFor(const std::function<bool()>& done)
    {
        // Gives up after five seconds and returns false. The callers here ignore the result, so an
        // unmet condition costs time but the picture is still taken.
        return QTest::qWaitFor(done, 5000);
    }
    void go(const QString& path)
    {
        root().router().go(path);
        // Compares with the exact path asked for, so a route that redirects elsewhere uses up the
        // full wait.
        waitFor([&] { return root().router().path() == path; });
    }

    // The window with every visible pop-up and dialog drawn where it stands,
    // as a compositing desktop shows them.
    void shoot(const QString& name)
    {
        // Lets opening animations finish and pending repaints happen before the picture is taken.
        settle();
        const QPixmap shot = testing::composedGrab(&root());
        const QString path = dir() + QLatin1Char('/') + name + QStringLiteral(".png");
        shot.save(path);
        std::printf("%s\n", qPrintable(path));
    }
    // What the display itself shows of the window, dialogs included, as the
    // X server draws it without a compositing manager (xvfb has none): a
    // see-through window would show black here, which the grabs above hide.
    void shootScreen(const QString& name)
    {
        settle();
        // Window id 0 stands for the whole desktop, and the geometry of a top-level window is in
        // screen coordinates, so the two together cut out the main window along with whatever lies
        // over it.
        const QRect area = root().geometry();
        const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
        const QString path = dir() + QLatin1Char('/') + name + QStringLiteral(".png");
        shot.save(path);
        std::printf("%s\n", qPrintable(path));
    }
    void closeDialogs()
    {
        // The main window is left out, as closing it would end the tour's subject. The short wait
        // afterwards gives close handlers and deferred deletions time to run, so find() does not
        // meet an old dialog in the next step.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top != &root() && top->isVisible())
                top->close();
        settle(100);
    }
    void pushPage(QWidget* page)
    {
        // Read before the push so that the wait can tell the new page from those already on the
        // stack.
        const int before = root().router().pushedCount();
        authentication::page::push(root().router().currentPage(), page);
        waitFor([&] { return root().router().pushedCount() == before + 1; });
    }
    void popAll()
    {
        // There is no waiting between the calls, so the loop counts on pop() lowering the count at
        // once.
        while (root().router().pushedCount() > 0)
            root().router().pop();
    }

    void signedOut()
    {
        go(QStringLiteral("/login"));
        shoot(QStringLiteral("01-login"));
        // Clicked with nothing typed, which brings up the form's error messages for the next shot.
        click(QStringLiteral("loginButton"));
        shoot(QStringLiteral("02-login-errors"));
        click(QStringLiteral("forgotPasswordLink"));
        shoot(QStringLiteral("03-reset-dialog"));
        type(QStringLiteral("resetEmailField"), QStringLiteral("no-at-sign"));
        click(QStringLiteral("resetSendButton"));
        shoot(QStringLiteral("04-reset-dialog-error"));
        closeDialogs();

        // This page is pushed by the link itself, hence the wait for a count of 1 instead of a
        // call to pushPage().
        click(QStringLiteral("signUpLink"));
        waitFor([&] { return root().router().pushedCount() == 1; });
        shoot(QStringLiteral("05-signup"));
        auto& container = window_.container;
        // This and the following sign-up pages are pushed directly rather than through their Next
        // buttons, so each can be pictured with input that the page before it would have rejected.
        pushPage(new authentication::UserNameScreen(container));
        shoot(QStringLiteral("06-signup-username"));
        pushPage(new authentication::EmailScreen(container, QStringLiteral("안나")));
        type(QStringLiteral("emailField"), QStringLiteral("ann@"));
        shoot(QStringLiteral("07-signup-email"));
        pushPage(new authentication::PasswordScreen(container));
        type(QStringLiteral("passwordField"), QStringLiteral("short"));
        shoot(QStringLiteral("08-signup-password"));
        // Without the earlier pages' values the submit shows the error box.
        container.setState(authentication::signUpForm, QVariantMap());
        // Long enough now, so what the submit complains about is the emptied form and not the
        // password.
        type(QStringLiteral("passwordField"), QStringLiteral("long-enough-1"));
        click(QStringLiteral("passwordVisibility"));
        click(QStringLiteral("passwordNext"));
        shoot(QStringLiteral("09-signup-password-error"));
        // The look of a running registration: the spinner in place of the label.
        if (auto* next = find<authentication::FormButton>(QStringLiteral("passwordNext"))) {
            // The busy state is put on by hand, so no registration has to be running, and taken
            // off again before the next page is pushed.
            next->setDisabledLook(true);
            next->setBusy(true);
            shoot(QStringLiteral("09b-signup-password-busy"));
            next->setBusy(false);
            next->setDisabledLook(false);
        }
        pushPage(new authentication::EmailConfirmationScreen(container, QStringLiteral("ann@example.com")));
        shoot(QStringLiteral("10-confirmation"));
        common::showSnackBar(&root(), QStringLiteral("아직 이메일 확인이 완료되지 않았습니다. 이메일을 확인해주세요."),
                             common::SnackBarColor::orange);
        shoot(QStringLiteral("11-confirmation-orange-snackbar"));
        // Hidden by hand so that the message does not hang over the following shots.
        root().snackBar().hide();
        popAll();

        // Sets the address state as if a password reset link had been opened. The router moves in
        // response to that state and not to a go() call, hence the separate wait for its path.
        container.setState(common::urlStateProvider, std::optional<QString>(common::Environment().releaseSiteBaseUrl() + QStringLiteral("/reset-password")));
        waitFor([&] { return root().router().path() == QStringLiteral("/reset-password"); });
        shoot(QStringLiteral("12-reset-password"));
        click(QStringLiteral("changePasswordButton"));
        shoot(QStringLiteral("13-reset-password-errors"));
        // Emptied again so that setting the same address at the next window size is a change of
        // state once more.
        container.setState(common::urlStateProvider, std::optional<QString>());
        go(QStringLiteral("/login"));
    }

    void signedIn()
    {
        // Signs in through the client directly instead of the login form, as the user whom main()
        // created. await() holds the tour until the reply is there.
        await(testing::appClient().auth().signInWithPassword(QStringLiteral("ann@example.com"),
                                                              Secret(QStringLiteral("password-123"))));
        go(QStringLiteral("/board"));
        shoot(QStringLiteral("20-shell"));
        const struct {
            common::SnackBarColor color;
            const char* name;
            const char* text;
        } snacks[] = {{common::SnackBarColor::green, "21-snackbar-green", "이메일 확인 완료! 로그인되었습니다."},
                      {common::SnackBarColor::blue, "22-snackbar-blue", "이메일 확인 후 로그인해주세요."},
                      {common::SnackBarColor::red, "23-snackbar-red", "삭제 중 오류가 발생했습니다: 네트워크"},
                      {common::SnackBarColor::standard, "24-snackbar-standard", "프로필 업로드에 성공했습니다"}};
        // The texts are Korean and need fromUtf8(); the file names are plain ASCII, for which
        // fromLatin1() is enough.
        for (const auto& s : snacks) {
            common::showSnackBar(root().router().currentPage(), QString::fromUtf8(s.text), s.color);
            shoot(QString::fromLatin1(s.name));
        }
        root().snackBar().hide();

        users::UserProfileScreen::openDialog(window_.container, &root());
        shoot(QStringLiteral("25-profile-dialog"));
        closeDialogs();
        webSearch();

        // find() may return a hidden button, so its visibility is checked as well. Where the
        // layout does not show it, shots 26 to 29b are left out for that size.
        if (auto* help = find<QWidget>(QStringLiteral("helpButton")); help && help->isVisible()) {
            // Shown by call because a tooltip otherwise waits for the mouse to rest on the button.
            // The position must be in screen coordinates.
            QToolTip::showText(help->mapToGlobal(help->rect().center()), help->toolTip(), help);
            shoot(QStringLiteral("26-tooltip"));
            QToolTip::hideText();
            click(QStringLiteral("helpButton"));
            shoot(QStringLiteral("27-help-dialog"));
            closeDialogs();
            click(QStringLiteral("userAvatar"));
            shoot(QStringLiteral("28-account-menu"));
            // The entry is found by object name and triggered directly, so neither its label nor
            // its place in the menu matters here.
            if (auto* menu = find<QMenu>(QStringLiteral("accountMenu")))
                for (QAction* action : menu->actions())
                    if (action->objectName() == QLatin1String("logoutAction"))
                        action->trigger();
            shoot(QStringLiteral("29-logout-dialog"));
            // Taken a second time from the display, since the composed picture above cannot reveal
            // a dialog whose transparent parts turn black there.
            shootScreen(QStringLiteral("29b-logout-dialog-on-screen"));
            closeDialogs();
        }
        calendarScreens();
        // Has to run before canvasDialog(), which does not navigate itself and is meant to appear
        // over the notes screen.
        notesScreens();
        canvasDialog();
        webScreens();
        automationScreens();
        boardScreens();
        // Returns the window to the state the signed-out pass expects at the next size. The router
        // goes to the login page on its own once the session ends.
        await(testing::appClient().auth().signOut());
        waitFor([&] { return root().router().path() == QStringLiteral("/login"); });
    }

    // The board's grid, a post with its thread, the composer with a picture,
    // and the notification centre.
    void boardScreens()
    {
        go(QStringLiteral("/board"));
        // A missing screen ends this method only; the remaining parts of the signed-in pass still
        // run. The other screen methods guard themselves in the same way.
        auto* screen = find<board::BoardingScreen>(QStringLiteral("BoardingScreen"));
        if (!screen)
            return;
        // main() stores three posts, so the grid is complete at three.
        waitFor([&] { return screen->postsOf(0).size() >= 3; });
        settle(900);
        shoot(QStringLiteral("110-board-grid"));
        // A copy, so the loop keeps its list even if opening a post makes the screen reload its
        // own.
        const QList<board::BoardModel> posts = screen->postsOf(0);
        for (const board::BoardModel& post : posts)
            if (post.title == QStringLiteral("주말 등산 후기")) {
                screen->openPost(post);
                settle(1200);
                shoot(QStringLiteral("111-board-detail"));
                closeDialogs();
            }
        auto* composer = new board::BoardAddDialog(window_.container, false, std::nullopt, &root());
        composer->open();
        composer->titleField()->setText(QStringLiteral("오늘 찍은 사진"));
        composer->controller()->replaceText(0, 0, QStringLiteral("한강에서 본 노을입니다.\n"));
        // The drop handler takes file paths, so the picture has to exist on disk first.
        const QString picture = QDir::temp().filePath(QStringLiteral("vantorel-tour.png"));
        QImage sunset(QSize(480, 320), QImage::Format_RGB32);
        // Paints a gradient without leaving the range of a colour channel: over 320 rows green
        // runs from 120 to 199, and over 480 columns blue runs from 60 to 119.
        for (int y = 0; y < sunset.height(); ++y)
            for (int x = 0; x < sunset.width(); ++x)
                sunset.setPixel(x, y, qRgb(250, 120 + y / 4, 60 + x / 8));
        sunset.save(picture);
        // Called directly in place of a real drag from another window.
        composer->onDragDone({picture});
        shoot(QStringLiteral("112-board-composer"));
        closeDialogs();
        go(QStringLiteral("/notifications"));
        settle(900);
        shoot(QStringLiteral("113-notification-centre"));
    }

    // The notes screen: the welcome panel, an open note, the drawer of a narrow window.
    void notesScreens()
    {
        go(QStringLiteral("/notes"));
        auto* screen = find<notes::NoteScreen>(QStringLiteral("NoteScreen"));
        if (!screen)
            return;
        waitFor([&] { return screen->isStarted(); });
        settle(1800); // the welcome lines rise in
        shoot(QStringLiteral("60-notes-welcome"));
        await(screen->selectNote(0));
        shoot(QStringLiteral("61-notes-open"));
        // The drawer belongs to the narrow layout: at 600x600 shot 62 is taken, at 1280x800 it is
        // skipped.
        if (size_.width() < 1000) {
            screen->openDrawer();
            shoot(QStringLiteral("62-notes-drawer"));
            screen->closeDrawer();
        }
        editorTools(*screen);
        // Undoes the opening of the note, so that the next size can begin with the welcome panel
        // again.
        screen->closeTab(0);
    }

    // The editor's tools on the open note: links, a picture with its handle,
    // a table with a cell in edit, the slash menu and the selection toolbar.
    void editorTools(notes::NoteScreen& screen)
    {
        rich_text::RichTextController* c = screen.controller();
        notes::NoteEditorTools& tools = screen.editorTools();
        // The tools need a controller and an open note. Without either the shots 63 to 66 are left
        // out.
        if (!c || !screen.openNote())
            return;
        const QString picture = QDir::temp().filePath(QStringLiteral("vantorel-tour-picture.png"));
        QImage image(480, 320, QImage::Format_RGB32);
        image.fill(QColor(0x90, 0xCA, 0xF9));
        // The temporary painter is destroyed at the end of this statement, so the image is no
        // longer being painted on when it is saved.
        QPainter(&image).fillRect(QRect(60, 60, 200, 140), QColor(0x1E, 0x88, 0xE5));
        image.save(picture, "PNG");
        screen.registerInsertedImage(picture);
        // Keeps the note as it was. It is put back at the end, otherwise the insertions would pile
        // up with each window size.
        const Delta original = c->toDelta();
        // The position just before the document's closing line break. The new content goes in
        // there, and the document still ends with a line break as a delta must.
        const qsizetype end = c->length() - 1;
        OrderedJson link = OrderedJson::object();
        link.insert(QStringLiteral("link"), OrderedJson(QStringLiteral("https://example.com")));
        Delta change;
        // Adds everything in one change: a line with tags and a link, a link to the first note,
        // the picture and a table. The table gets the id "tour", by which its cell is opened for
        // editing further down. If the first note has no id, the note link carries an empty one.
        change.retain(end)
            .insert(QStringLiteral("\n회의 메모 #회의 #Meeting 참고: "))
            .insert(QStringLiteral("example.com"), link)
            .insert(QStringLiteral(" "))
            .insert(OrderedJson(OrderedJson::Object{{note_embeds::kNoteLink,
                                                     OrderedJson(note_embeds::encodeLinkValue(
                                                         screen.notes().value(0).id.value_or(QString()), QString()))}}))
            .insert(QStringLiteral("\n"))
            .insert(OrderedJson(OrderedJson::Object{{note_embeds::kImage, OrderedJson(picture)}}))
            .insert(QStringLiteral("\n"))
            .insert(OrderedJson(OrderedJson::Object{
                {note_embeds::kTable,
                 OrderedJson(notes::TableEmbedData(QList<QStringList>{{QStringLiteral("항목"), QStringLiteral("담당")},
                                                                      {QStringLiteral("디자인"), QStringLiteral("앤")},
                                                                      {QStringLiteral("개발"), QString()}},
                                                   QStringLiteral("tour"))
                                 .toJsonText())}}))
            .insert(QStringLiteral("\n"));
        c->compose(change);
        settle();
        rich_text::RichTextEditor* editor = screen.editor();
        // Adds up operation lengths until the image is met. An embed counts as one position and
        // text as its characters, so a picture after 10 and 11 characters of text is at 21. If
        // there are several pictures the last one is taken, which is the one just inserted.
        qsizetype imageAt = 0;
        const Delta shown = c->toDelta();
        for (qsizetype at = 0; const DeltaOp& op : shown.ops()) {
            if (op.isEmbed() && op.embedType() == note_embeds::kImage)
                imageAt = at;
            at += op.length();
        }
        QTextCursor toImage(c->document());
        // Placing the cursor at the picture is what lets ensureCursorVisible() scroll there.
        toImage.setPosition(int(imageAt));
        editor->setTextCursor(toImage);
        editor->ensureCursorVisible();
        settle();
        // No mouse is over the picture, so the hover is set by hand to have the handle drawn. It
        // is cleared after the shot so that the handle does not appear in the later ones.
        tools.imageView()->setHovered(imageAt);
        editor->viewport()->update();
        shoot(QStringLiteral("63-editor-links-picture"));
        tools.imageView()->setHovered(std::nullopt);
        // The table was inserted last, so scrolling to the bottom brings it into view.
        editor->verticalScrollBar()->setValue(editor->verticalScrollBar()->maximum());
        settle();
        tools.startCellEditing(QStringLiteral("tour"), 2, 1);
        if (tools.cellEditor())
            tools.cellEditor()->insertPlainText(QStringLiteral("밥"));
        shoot(QStringLiteral("64-editor-table-edit"));
        // Ends the cell edit before the selection moves and the document is changed from outside
        // the cell.
        tools.maybeStopTableEditing();
        // Measured anew because the document has grown since end was taken. The slash goes in at
        // this position, so the same position with length 1 removes it again after the shot.
        const qsizetype last = c->length() - 1;
        c->updateSelection(rich_text::TextSelection::caret(last));
        editor->ensureCursorVisible();
        c->replaceText(last, 0, QStringLiteral("/"));
        shoot(QStringLiteral("65-editor-slash-menu"));
        tools.hideSlashCommandMenu();
        c->replaceText(last, 1, QString());
        // Selects the five characters "회의 메모". The inserted text opens with a line break at end,
        // so the words start at end + 1 and stop before end + 6; with end at 20 that is 21 to 26.
        c->updateSelection({end + 1, end + 6});
        editor->ensureCursorVisible();
        settle(150); // the selection settles and the toolbar shows
        tools.calculateSelectedTextPosition();
        shoot(QStringLiteral("66-editor-selection-toolbar"));
        // Brings the selection back to the start before the shorter original returns, since the
        // old range may lie beyond its end.
        c->updateSelection(rich_text::TextSelection::caret(0));
        settle(150);
        c->setDelta(original); // the next size starts from the same note
    }

    // The dialog that names a new drawing, over the notes screen.
    void canvasDialog()
    {
        // The callback does nothing, as the dialog is only pictured and then closed.
        auto* dialog = new canvas::CreateCanvasDialog(&root(), [](QString) {});
        dialog->open();
        shoot(QStringLiteral("67-create-canvas-dialog"));
        closeDialogs();
    }

    // The canvas editor and the mind map, whose pages the web engine module
    // draws (loaded here, with the first of them), as the display shows them.
    void webScreens()
    {
        // A drawing made up on the spot, not read from the database. The editor's callback is
        // empty too, so it passes no change back to the tour.
        canvas::CanvasModel drawing;
        drawing.id = QStringLiteral("tour-canvas");
        drawing.title = QStringLiteral("회의 메모 그림");
        drawing.creatorId = QStringLiteral("tour");
        auto* editor = new canvas::ExcalidrawScreen(drawing, [](const canvas::CanvasModel&) {}, &root());
        // Covers the main window completely and is raised above it, so the screen beneath does not
        // show through in the shot.
        editor->setGeometry(root().rect());
        editor->show();
        editor->raise();
        // Given 30 seconds instead of the usual five, since the web engine is loaded along with
        // this first page. A timeout is reported and the picture taken all the same.
        if (!QTest::qWaitFor([&] { return editor->isContentLoaded(); }, 30000))
            std::fprintf(stderr, "screen_tour: the canvas page did not load\n");
        settle(1500);
        shootScreen(QStringLiteral("68-canvas-editor-on-screen"));
        // Deleted here because it would otherwise go on covering the window in the shots that
        // follow.
        delete editor;

        auto* map = new common::MarkmapDialog(&root(), QStringLiteral("# 프로젝트\n## 일정\n- 기획\n- 개발\n## 사람\n- 디자인\n- 검토"));
        map->open();
        if (!QTest::qWaitFor([&] { return map->hasController(); }, 30000))
            std::fprintf(stderr, "screen_tour: the mind-map page did not load\n");
        settle(3500); // the first map is pushed 2 s after the page loaded
        shootScreen(QStringLiteral("69-mind-map-on-screen"));
        closeDialogs();
    }

    // The scenario canvas with three connected nodes in connection mode, and
    // the cell editor with two cells and an output.
    void automationScreens()
    {
        go(QStringLiteral("/automation"));
        auto* screen = find<automation::NewScenarioScreen>(QStringLiteral("NewScenarioScreen"));
        if (!screen)
            return;
        // Builds a custom script node with a single cell and adds it to the scenario. The node is
        // returned so that its id can be used to place it and the node itself to connect it.
        const auto add = [&](const QString& name) {
            automation::ScriptNode::Options options;
            options.isCustomScript = true;
            options.customScriptCells = {QStringLiteral("print('%1')").arg(name)};
            const auto node = std::make_shared<automation::ScriptNode>(name, name, options);
            screen->addServerScriptToScenario(node);
            return node;
        };
        const automation::ScriptNodePtr a = add(QStringLiteral("Load data"));
        const automation::ScriptNodePtr b = add(QStringLiteral("Clean rows"));
        const automation::ScriptNodePtr c = add(QStringLiteral("Report"));
        const QSizeF canvas = screen->canvas()->canvasSize();
        // The nodes are placed relative to the middle of the canvas, replacing the positions they
        // got when added. They spread 360 across (-230 to 130) and 200 down (-150 to 50).
        const QPointF centre(canvas.width() / 2, canvas.height() / 2);
        // Spread to fit a 600-pixel window as well.
        screen->nodePositions()[a->id] = centre + QPointF(-230, 0);
        screen->nodePositions()[b->id] = centre + QPointF(-50, -150);
        screen->nodePositions()[c->id] = centre + QPointF(130, 50);
        screen->createConnection(a, b);
        screen->createConnection(b, c);
        // The call flips the mode and does not set it, so it has to be paired: the second one
        // after the shot leaves the mode again. The tap on the first node must fall between the
        // two to be handled in connection mode.
        screen->toggleConnectionMode();
        screen->onNodeTap(a);
        root().snackBar().hide(); // the additions' messages
        shoot(QStringLiteral("70-automation-connection-mode"));
        screen->toggleConnectionMode();
        screen->openCustomScriptPanel(a);
        automation::CustomScriptEditPanel* panel = screen->customScriptPanel();
        if (!panel)
            return;
        // The node came with one cell, so this makes the second one, which card(1) below relies
        // on.
        panel->addCell();
        panel->card(0)->findChild<QPlainTextEdit*>(QStringLiteral("cellEditor"))
            ->setPlainText(QStringLiteral("import pandas as pd\n\n# The rows of the report\ndf = pd.DataFrame({'a': [1, 2]})\nprint(df.sum())"));
        panel->card(1)->findChild<QPlainTextEdit*>(QStringLiteral("cellEditor"))
            ->setPlainText(QStringLiteral("@cache\ndef f(x):\n    return \"\"\"text\"\"\" * 3"));
        // No script is run. The output is written by hand and agrees with the cell's code, where
        // the column holds 1 and 2 and so sums to 3. refresh() comes after both fields are set so
        // that the card can show them.
        panel->cells().at(0)->output = QStringLiteral("a    3\ndtype: int64\n");
        panel->cells().at(0)->executedAt = QDateTime::currentDateTime();
        panel->card(0)->refresh(0, true, false);
        root().snackBar().hide();
        shoot(QStringLiteral("71-automation-cell-editor"));
        screen->closeCustomScriptPanel();
    }

    // The calendar with Ann's and two followed users' rows, the narrow
    // layout's tasks panel, and the tasks window.
    void calendarScreens()
    {
        go(QStringLiteral("/calendar"));
        auto* screen = find<calendar::CalendarScreen>(QStringLiteral("CalendarScreen"));
        if (!screen)
            return;
        // Bob's row shows his picture once it has loaded.
        waitFor([&] { return screen->calendarView().rows().size() == 3 && !screen->calendarView().rows()[1].avatar.isNull(); });
        // The seeded meetings start between 9:00 and 13:00, so scrolling to 8:00 today brings them
        // into view.
        screen->calendarView().scrollToTime(QDateTime(QDate::currentDate(), QTime(8, 0)));
        shoot(QStringLiteral("40-calendar-timeline-week"));
        root().snackBar().hide();
        // Reports a tap on the calendar at 15:00 today, later than the seeded meetings, the last
        // of which ends at 14:00.
        screen->onCalendarTapped({calendar::CalendarTarget::calendarCell,
                                  QDateTime(QDate::currentDate(), QTime(15, 0)), 0, -1});
        shoot(QStringLiteral("44-new-appointment"));
        if (auto* coworkers = find<QComboBox>(QStringLiteral("coworkerMenu"))) {
            // Opens the list without a mouse. It is closed again before the dialog that holds the
            // box.
            coworkers->showPopup();
            shoot(QStringLiteral("47-coworker-menu"));
            coworkers->hidePopup();
        }
        closeDialogs();
        calendarDialogs(*screen);
        // The first toggle opens the panel and the second closes it, which leaves the layout as
        // projectsScreens() expects to find it.
        if (!screen->isWide()) {
            screen->toggleTasksPanel();
            shoot(QStringLiteral("41-calendar-tasks-panel"));
            screen->toggleTasksPanel();
        }
        screen->controller().setView(calendar::CalendarViewKind::month);
        shoot(QStringLiteral("42-calendar-month"));
        // Back to the week timeline, because the first calendar shot of the next size is meant to
        // show it.
        screen->controller().setView(calendar::CalendarViewKind::timelineWeek);
        projectsScreens(*screen);

        // The channel and the payload carry the same window number. Both are declared before the
        // window that receives them, so they are destroyed after it.
        platform::WindowChannel channel(9);
        MultiWindowPayload payload;
        payload.windowId = 9;
        calendar::TasksWindowApp tasks(9, payload, window_.container, channel);
        tasks.show();
        // The number of child widgets serves as the sign that the window has built its content.
        waitFor([&] { return tasks.findChildren<QWidget*>().size() > 12; });
        // Delivers the start message by hand, in place of a main window sending it through the
        // channel.
        tasks.handleMethodCall(QStringLiteral("bootstrap"), QJsonObject{{"openedAt", "2026-12-26T09:00:00.000"}}, 0);
        settle(600);
        // This is a separate window, while shoot() is framed on the main one, so it is grabbed on
        // its own and its path put together here.
        const QString path = dir() + QStringLiteral("/43-tasks-window.png");
        tasks.grab().save(path);
        std::printf("%s\n", qPrintable(path));
    }

    // The projects panel: unfolded cards, the completed tab, the creation
    // dialog's two steps, "New To-do" and the user search.
    void projectsScreens(calendar::CalendarScreen& screen)
    {
        calendar::ProjectsPanel& panel = screen.projectsPanel();
        // In a narrow window the panel is closed at this point. It is opened for the shots and
        // toggled back before the user search.
        if (!screen.isWide())
            screen.toggleTasksPanel();
        // main() creates four projects, one of them completed, which leaves three for the active
        // tab.
        waitFor([&] { return panel.activeTab().cards().size() >= 3; });
        // Unfolds the cards except "출시 준비", so that the shot shows both an unfolded and a folded
        // one.
        for (calendar::ProjectCard* card : panel.activeTab().cards())
            card->setExpanded(card->project().title != QStringLiteral("출시 준비"));
        shoot(QStringLiteral("51-projects-panel"));
        panel.showTab(1);
        shoot(QStringLiteral("52-completed-tab"));
        // Returns to the active tab first, since the creation dialog and the to-do dialog are
        // opened from there.
        panel.showTab(0);
        panel.activeTab().openCreationDialog();
        type(QStringLiteral("projectNameField"), QStringLiteral("신규 기능"));
        shoot(QStringLiteral("53-project-creation"));
        if (auto* dialog = find<calendar::ProjectCreationDialog>(QStringLiteral("ProjectCreationDialog"))) {
            dialog->goToNextStep();
            // Ann follows Bob and Cy, so the step is ready once it offers two boxes. The first is
            // then ticked to show a chosen collaborator.
            waitFor([&] { return dialog->findChildren<QCheckBox*>().size() >= 2; });
            if (auto* box = dialog->findChild<QCheckBox*>())
                box->click();
        }
        shoot(QStringLiteral("54-project-collaborators"));
        closeDialogs();
        // Besides skipping the dialog, this check keeps the remainder below from dividing by zero.
        // The index picks the second card if there is one: with three cards 1 % 3 is 1, with a
        // single card 1 % 1 is 0.
        if (!panel.activeTab().cards().isEmpty()) {
            calendar::showAddTodoDialog(&panel.activeTab(), window_.container,
                                        panel.activeTab().cards()[1 % panel.activeTab().cards().size()]->project());
            if (auto* assign = find<QCheckBox>(QStringLiteral("assignTodo")))
                assign->setChecked(true);
            type(QStringLiteral("todoField"), QStringLiteral("시안 검토"));
            settle(600);
            shoot(QStringLiteral("55-add-todo"));
            closeDialogs();
        }
        if (!screen.isWide())
            screen.toggleTasksPanel();
        // The click on the field opens the result overlay, whose buttons are then waited for.
        // toggleSearch() closes it again after the shot.
        QTest::mouseClick(screen.userSearch().lineEdit(), Qt::LeftButton);
        waitFor([&] { return screen.userSearch().overlay()->findChildren<QPushButton*>().size() >= 2; });
        settle(600);
        shoot(QStringLiteral("56-user-search"));
        screen.userSearch().toggleSearch();
    }

    // "일정 확인하기" of the shared meeting with its co-worker and reminder, then "일정 수정하기".
    void calendarDialogs(calendar::CalendarScreen& screen)
    {
        // Holds a copy of the entry, so it stays usable while the two dialogs open and close. If
        // several entries bear the title, the last one is used.
        std::optional<calendar::CalendarEntry> meeting;
        for (const calendar::CalendarEntry& entry : screen.calendarView().entries())
            if (entry.subject == QStringLiteral("주간 회의"))
                meeting = entry;
        if (!meeting)
            return;
        screen.showAppointmentDetailsDialog(*meeting);
        // Polls through find(), so stderr may show a few "no appointmentDetailsDialog" lines
        // before the dialog is up.
        waitFor([&] { return find<QWidget>(QStringLiteral("appointmentDetailsDialog")) != nullptr; });
        shoot(QStringLiteral("45-appointment-details"));
        closeDialogs();
        screen.showEditAppointmentDialog(*meeting);
        waitFor([&] { return find<QWidget>(QStringLiteral("editAppointmentDialog")) != nullptr; });
        shoot(QStringLiteral("46-edit-appointment"));
        closeDialogs();
    }

    // The web search dialog with Korean hits, a failed row and a page open.
    void webSearch()
    {
        // Both servers are local to this method. The dialog that talks to them is closed on the
        // last line, before they go away.
        testing::FakeSearchEngine engine;
        testing::FakePageServer pages;
        pages.page(QStringLiteral("/weather"),
                   "<html><head><title>서울 날씨</title></head><body><article><h1>서울 날씨 예보</h1><p>"
                       + QByteArray("오늘 서울은 맑고 낮 기온은 영상 5도입니다. 밤에는 영하로 떨어집니다. ").repeated(4)
                       + "</p><h2>주간 예보</h2><ul><li>월요일: 맑음</li><li>화요일: 흐리고 비</li></ul>"
                         "<table><tr><th>요일</th><th>날씨</th><th>기온</th></tr><tr><td>월</td><td>맑음</td><td>5도</td></tr>"
                         "<tr><td>화</td><td>비</td><td>3도</td></tr></table></article></body></html>");
        // The address, the shorter pause between requests and the reset all come before the dialog
        // is created. The engine is a new one at each window size, so state kept from the previous
        // search must not carry over.
        qputenv("SEARCH_ENGINE_BASE_URL", engine.baseUrl().toUtf8());
        common::web::SearchEngineClient::pacing() = std::chrono::milliseconds(5);
        common::web::WebSearchService::resetProcessState();
        // Row 0 leads to the page registered above. Row 1 points to a path for which no page was
        // registered, which is how the failed row comes about.
        engine.setHits({{"서울 날씨 - 오늘과 주간 예보", pages.baseUrl() + "/weather", "오늘 서울은 <b>맑음</b>, 낮 기온 영상 5도. 밤에는 영하로 떨어지겠습니다."},
                        {"기상청 날씨누리 | 동네 예보", pages.baseUrl() + "/missing", "동네별 시간대 예보와 주간 예보를 한눈에 확인하세요."},
                        {"겨울철 한파 대비 요령", "https://life.example/cold", "수도관 동파를 막는 방법과 난방 요금 아끼는 법을 정리했습니다."},
                        {"주말 나들이 가기 좋은 곳", "https://trip.example/weekend", "서울 근교의 실내 명소 열 곳을 소개합니다."}});
        auto* dialog = new common::WebSearchDialog(window_.container, &root());
        dialog->open();
        type(QStringLiteral("webSearchField"), QStringLiteral("서울 날씨"));
        click(QStringLiteral("webSearchButton"));
        // Rows are numbered from 0, so the fourth hit being there means the list is complete.
        waitFor([&] { return find<QWidget>(QStringLiteral("webResultRow_3")) != nullptr; });
        shoot(QStringLiteral("30-web-search-results"));
        // Clicks near the left edge at half height, and not at the centre as click() would.
        if (auto* tick = find<QWidget>(QStringLiteral("webResultCheck_0")))
            QTest::mouseClick(tick, Qt::LeftButton, {}, QPoint(8, tick->height() / 2));
        // The failing row is opened first and waited for, then the working one. In this order the
        // shot has the failure mark in the list and a loaded page in the viewer.
        click(QStringLiteral("webResultRow_1"));
        waitFor([&] { auto* r = find<QWidget>(QStringLiteral("webResultRow_1")); return r && r->property("failed").toBool(); });
        click(QStringLiteral("webResultRow_0"));
        waitFor([&] { auto* t = find<QLabel>(QStringLiteral("webViewerTitle")); return t && !t->text().isEmpty(); });
        settle(500);
        shoot(QStringLiteral("31-web-search-preview"));
        closeDialogs();
    }

    AuthWindow window_;
    QString folder_;
    // Set by run() and read by dir() and the layout check in notesScreens(). Until the first run
    // it is an invalid size of -1 by -1.
    QSize size_;
};

} // namespace

// Seeds one set of data, then tours the window at each size given. Exits with 2 on too few
// arguments and with 1 when an exception gets out; a widget that was not found shows on stderr and
// does not change the exit code.
int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    // Applied before the Tour creates the window, so that its widgets are built under the theme.
    common::applyAppTheme(application);
    const QStringList args = QApplication::arguments();
    // The program name is the first entry, so three are needed for a folder and at least one size.
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: screen_tour <folder> <width>x<height>...\n");
        return 2;
    }
    try {
        BackendHarness harness;
        // Creates the account; the profile row with the same id is inserted separately below. The
        // tour later signs in with this address.
        const TestUser ann = harness.createUser(QStringLiteral("ann@example.com"));
        harness.sql(QStringLiteral("insert into public.users (id, email, user_name, real_name, is_online) "
                                   "values ($1::uuid, $2, '안나', '김안나', true)"),
                    {ann.id, ann.email});
        // Ann follows Bob and Cy; appointments around today in their rows.
        const TestUser bob = harness.createUser(QStringLiteral("bob@example.com"));
        const TestUser cy = harness.createUser(QStringLiteral("cy@example.com"));
        harness.sql(QStringLiteral("insert into public.users (id, email, user_name) values ($1::uuid, $2, '보람'), "
                                   "($3::uuid, $4, '차윤')"),
                    {bob.id, bob.email, cy.id, cy.email});
        harness.sql(QStringLiteral("insert into public.user_follows (follower_id, following_id) values ($1, $2), ($1, $3)"),
                    {ann.id, bob.id, cy.id});
        // hour is the start on the current day and minutes the length, not a minute of the hour.
        // The creators are pointers to the users above, which live until the end of the try block.
        const struct {
            const TestUser* creator;
            const char* title;
            const char* color;
            int hour;
            int minutes;
            bool shared;
        } meetings[] = {{&ann, "주간 회의", "#1e88e5", 9, 60, true},   {&ann, "치과", "#e53935", 13, 30, false},
                        {&bob, "디자인 리뷰", "#43a047", 10, 90, false}, {&cy, "출장", "#8e24aa", 11, 180, false},
                        {&ann, "점심", "#ff6f00", 12, 60, false}};
        for (const auto& m : meetings) {
            // Written as a PostgreSQL array literal, "{id,id}". The shared meeting lists Ann and
            // Bob; the others list just their creator.
            const QString partners = m.shared ? QStringLiteral("{%1,%2}").arg(ann.id, bob.id)
                                              : QStringLiteral("{%1}").arg(m.creator->id);
            // Start is today's midnight plus the hour, and end adds the length: 10 and 90 give
            // 10:00 to 11:30. Parameters are passed as text, hence the casts to int.
            harness.sql(QStringLiteral("insert into public.appointments (creator_id, partner_id, title, color, start_time, "
                                       "end_time) values ($1, $2, $3, $4, date_trunc('day', now()) + make_interval(hours => "
                                       "$5::int), date_trunc('day', now()) + make_interval(hours => $5::int, mins => $6::int))"),
                        {m.creator->id, partners, QString::fromUtf8(m.title), QString::fromLatin1(m.color),
                         QString::number(m.hour), QString::number(m.minutes)});
        }
        // Finds the meeting by title, so it has to follow the loop that inserts it. This is the
        // entry that calendarDialogs() opens.
        harness.sql(QStringLiteral("update public.appointments set pre_notification_time = 5400, location = '3층 회의실', "
                                   "detail_content = '지난주 진행 상황 공유\n다음 배포 일정' where title = '주간 회의'"));
        // Bob has a picture, served from loopback.
        testing::FakePageServer pictures;
        // The picture is used both as Bob's avatar and inside his board post. The server's address
        // is known only while it runs, so it is written into the rows from here.
        pictures.page(QStringLiteral("/bob.png"), testing::pngBytes(QSize(64, 64)), "image/png");
        harness.sql(QStringLiteral("update public.users set has_avatar = true, avatar_url = $2, real_name = '이보람' "
                                   "where id = $1::uuid"),
                    {bob.id, pictures.baseUrl() + QStringLiteral("/bob.png")});
        const QString today = harness.sql(QStringLiteral("insert into public.projects (title, creator_id) values "
                                                         "('오늘의 할일', $1) returning id"),
                                          {ann.id}).text(0, 0);
        // Two open entries and one finished just now, so that the card has both kinds to show.
        harness.sql(QStringLiteral("insert into public.project_todos (project_id, content, is_completed, completed_at) values "
                                   "($1, '보고서 초안', false, null), ($1, '메일 답장', false, null), "
                                   "($1, '장보기', true, now())"),
                    {today});
        const QString design = harness.sql(QStringLiteral("insert into public.projects (title, creator_id, collaborators) "
                                                          "values ('디자인 개편', $1, $2) returning id"),
                                           {ann.id, QStringLiteral("{%1,%2}").arg(bob.id, cy.id)}).text(0, 0);
        // One entry is done, one is assigned to Bob and one has no assignee.
        harness.sql(QStringLiteral("insert into public.project_todos (project_id, content, is_completed, completed_at, "
                                   "assignee_id) values ($1, '와이어프레임', true, now(), null), "
                                   "($1, '색상 팔레트 정리', false, null, $2), ($1, '사용성 테스트', false, null, null)"),
                    {design, bob.id});
        const QString release = harness.sql(QStringLiteral("insert into public.projects (title, creator_id) values "
                                                           "('출시 준비', $1) returning id"),
                                            {ann.id}).text(0, 0);
        // Both entries are done while the project itself is not marked completed, so it still
        // belongs to the active tab.
        harness.sql(QStringLiteral("insert into public.project_todos (project_id, content, is_completed, completed_at) "
                                   "values ($1, '릴리스 노트', true, now()), ($1, '배포 점검', true, now())"),
                    {release});
        // The one project marked completed, which gives the second tab its content.
        const QString quarter = harness.sql(QStringLiteral("insert into public.projects (title, creator_id, is_completed, "
                                                           "created_at) values ('지난 분기 보고', $1, true, now() - "
                                                           "interval '3 day') returning id"),
                                            {ann.id}).text(0, 0);
        harness.sql(QStringLiteral("insert into public.project_todos (project_id, content, is_completed, completed_at) "
                                   "values ($1, '매출 정리', true, now()), ($1, '발표 자료', true, now())"),
                    {quarter});
        // Finished two days ago, unlike the entry of the same project that was completed at
        // seeding time.
        harness.sql(QStringLiteral("insert into public.project_todos (project_id, content, is_completed, completed_at, "
                                   "created_at) values ($1, '운동 가기', true, now() - interval '2 day', now() - interval "
                                   "'2 day')"),
                    {today});
        // Ann's notes: a folder and two notes at the top level.
        harness.sql(QStringLiteral("insert into public.folders (folder_name, creator_id) values ('프로젝트', $1)"), {ann.id});
        // The doubled backslash leaves the two characters \n in the SQL text, which the JSON
        // parser turns into a line break. A raw line break inside a JSON string would be rejected.
        harness.sql(QStringLiteral("insert into public.notes (title, content, creator_id, created_at) values "
                                   "('회의록', $2::jsonb, $1, now() - interval '1 minute'), "
                                   "('아이디어', '[{\"insert\": \"아이디어\\n\"}]'::jsonb, $1, now())"),
                    {ann.id, QStringLiteral("[{\"insert\": \"회의록\"}, {\"insert\": \"\\n\", \"attributes\": "
                                            "{\"header\": 1}}, {\"insert\": \"다음 주 일정과 역할을 정리했습니다.\\n\"}]")});
        // The board: posts of Bob and Ann (one anonymous), a thread, and notices for Ann.
        const QString hike = harness.sql(QStringLiteral("insert into public.boards (title, board_name, content, creator_id, "
                                                        "created_at, updated_at) values ('주말 등산 후기', '🆓자유게시판', "
                                                        "$2::jsonb, $1, now() - interval '3 hour', now() - interval '3 hour') returning id"),
                                         {bob.id, QStringLiteral("[{\"insert\": \"북한산에 다녀왔습니다. 단풍이 절정이었어요!\\n\"}, "
                                                                 "{\"insert\": {\"image\": \"%1\"}}, {\"insert\": \"\\n\"}]")
                                                      .arg(pictures.baseUrl() + QStringLiteral("/bob.png"))}).text(0, 0);
        // One anonymous post and one under its author's name, aged 2 and 20 days so that they
        // differ from the three-hour-old one. The first title is looked up again for the notices
        // below.
        harness.sql(QStringLiteral("insert into public.boards (title, board_name, content, creator_id, is_anonymous, "
                                   "anonymous_name, created_at, updated_at) values "
                                   "('요즘 반도체 어떤가요', '📈주식갤러리', '[{\"insert\": \"다들 어떻게 보시나요?\\n\"}]', $1, true, "
                                   "'고양이', now() - interval '2 day', now() - interval '2 day'), "
                                   "('전세 계약 팁', '🏢부동산갤러리', '[{\"insert\": \"계약 전에 꼭 확인하세요.\\n\"}]', $2, false, "
                                   "null, now() - interval '20 day', now() - interval '20 day')"),
                    {ann.id, bob.id});
        // The id is kept because the reply names it as its parent and the first notice as its
        // related entry.
        const QString first = harness.sql(QStringLiteral("insert into public.comments (board_id, creator_id, content) values "
                                                         "($1, $2, '사진 멋지네요!') returning id"), {hike, ann.id}).text(0, 0);
        harness.sql(QStringLiteral("insert into public.comments (board_id, creator_id, parent_id, content) values "
                                   "($1, $2, $3, '@안나 감사합니다')"), {hike, bob.id, first});
        harness.sql(QStringLiteral("insert into public.like_boards (user_id, board_id) values ($1, $2)"), {ann.id, hike});
        // One unread and one read notice. The second is about the anonymous post, whose id was not
        // returned on insertion and is therefore selected by title for $4.
        harness.sql(QStringLiteral("insert into public.notifications (user_id, type, title, body, related_id, target_type, "
                                   "target_id, is_read, created_at) values "
                                   "($1, 'reply_comment', '답글 알림', '보람님이 댓글에 답글을 남겼습니다: 감사합니다', $3, 'board', $2, "
                                   "false, now() - interval '5 minute'), "
                                   "($1, 'board_comment', '새로운 댓글', '차윤님이 게시글에 댓글을 남겼습니다: 저도 궁금해요', null, 'board', "
                                   "$4, true, now() - interval '2 day')"),
                    {ann.id, hike, first,
                     harness.sql(QStringLiteral("select id from public.boards where title = '요즘 반도체 어떤가요'")).text(0, 0)});
        // Created after the seeding and declared after the harness and the picture server, so it
        // is destroyed before both of them.
        Tour tour(harness, args[1]);
        for (const QString& spec : args.mid(2)) {
            // "1280x800" splits into 1280 and 800. A missing or non-numeric part becomes 0 and
            // does not raise an error.
            const QStringList wh = spec.split(QLatin1Char('x'));
            tour.run(QSize(wh.value(0).toInt(), wh.value(1).toInt()));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "screen_tour: %s\n", e.what());
        return 1;
    }
    return 0;
}
