// The main window's actions: menus, tool bar, context menus, and the window settings.
#include <QAction>
#include <QColorDialog>
#include <QDockWidget>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>

#include <vector>

#include "app/main_form.h"
#include "app/plugin_host.h"
#include "platform/text/code_page.h"
#include "runtime/model/res_mgr_actions.h"
#include "runtime/services/common_dialog_calls.h"
#include "runtime/services/settings_tree.h"
#include "runtime/views/lib_mgr_list_view.h"
#include "runtime/views/res_mgr_list_view.h"
#include "runtime/views/resource_tree.h"
#include "runtime/views/source_editor.h"
#include "runtime/views/view_helpers.h"
#include "runtime/views/web_browser.h"

namespace pgh {

namespace {

// The commands on resources: the edit menu and, those that apply, the views' context menus
// ("" a separator).
constexpr const char* kResourceActions[] = {"actNewCategory",
                                            "actNewArticle",
                                            "",
                                            "actCut",
                                            "actCopy",
                                            "actPaste",
                                            "actMove",
                                            "",
                                            "actRename",
                                            "actColor",
                                            "actIcon",
                                            "actPassword",
                                            "",
                                            "actRecycle",
                                            "actDelete",
                                            "actRestore",
                                            "actEmptyRecycleBin",
                                            "",
                                            "actBookmark",
                                            "actSearch",
                                            "actProperties"};

// The window's own settings below the settings root.
constexpr const char* kMainWindowKey = "Software\\Velmsoft\\Pagehoard\\2.0\\Settings\\MainWindow";

QByteArray ReadBytes(const char* Name) {
    const Variant v =
        GetPghRegistryInformation(kMainWindowKey, Name, Variant(std::u16string_view()));
    return QByteArray::fromBase64(QByteArray::fromStdString(v.ToUtf8()));
}

void WriteBytes(const char* Name, const QByteArray& Bytes) {
    SavePghRegistryInformation(kMainWindowKey, Name, Variant(Bytes.toBase64().toStdString()));
}

}  // namespace

QAction* TPghMainForm::Action(const QString& Name) const {
    auto it = actions_.find(Name);
    return it == actions_.end() ? nullptr : it->second;
}

void TPghMainForm::CreateActions() {
    auto add = [this](const char* name, const QString& text, QKeySequence key,
                      std::function<void()> run) {
        auto* a = new QAction(text, this);
        a->setObjectName(name);
        if (!key.isEmpty()) a->setShortcut(key);
        connect(a, &QAction::triggered, this, [run] { run(); });
        actions_[name] = a;
        return a;
    };
    auto first = [this]() -> TPghResPtr {
        TPghResArray items = SelectedResources();
        return items.empty() ? current_ : items.front();
    };

    // Library files.
    add("actNewLibrary", QStringLiteral("新建文档库(&N)..."), QKeySequence("Ctrl+Shift+N"), [this] {
        const QString file = QFileDialog::getSaveFileName(
            this, QStringLiteral("新建文档库"), QString(), QStringLiteral("文档库 (*.pgl)"));
        if (file.isEmpty()) return;
        NewLibraryFile(
            (file.endsWith(".pgl", Qt::CaseInsensitive) ? file : file + ".pgl").toStdString());
    });
    add("actOpenLibrary", QStringLiteral("打开文档库(&O)..."), QKeySequence::Open, [this] {
        const QString file = QFileDialog::getOpenFileName(
            this, QStringLiteral("打开文档库"), QString(), QStringLiteral("文档库 (*.pgl)"));
        if (!file.isEmpty()) OpenLibraryFile(file.toStdString());
    });
    add("actRefreshLibraries", QStringLiteral("刷新文档库列表"), QKeySequence::Refresh, [this] {
        if (!LeaveEditing()) return;
        ComPtr<IPghLibrary> active = CurrentLibrary();
        const std::vector<std::string> keep = recent_;
        CloseLibraryViews();
        StopServingLibraries();
        lib_list_->LoadAllLibrarys();
        if (active) OpenLibraryFile(keep.empty() ? std::string() : keep.front());
    });
    add("actRebuildLibrary", QStringLiteral("重建文档库(&R)..."), {}, [this] {
        if (QMessageBox::question(this, QStringLiteral("重建文档库"),
                                  QStringLiteral("重建当前文档库吗?")) == QMessageBox::Yes)
            RebuildCurrentLibrary();
    });
    add("actExit", QStringLiteral("退出(&X)"), QKeySequence::Quit, [this] { close(); });

    // Import, export, mail.
    add("actImport", QStringLiteral("导入(&I)..."), QKeySequence("Ctrl+I"),
        [this] { ImportRes(CurrentCategory().Get()); });
    add("actExport", QStringLiteral("导出(&E)..."), QKeySequence("Ctrl+Shift+E"),
        [this, first] { ExportRes(first().Get()); });
    add("actEBook", QStringLiteral("制作电子书(&B)..."), {}, [this] {
        // The export wizard opens on the e-book for this one call.
        SavePghRegistryInformation(kPghImpExpKey, kPghExportChoiceValue,
                                   Variant(kPghCategoryExportChm));
        ExportRes(CurrentCategory().Get());
    });
    add("actEmail", QStringLiteral("发送邮件(&M)..."), {}, [this, first] {
        TPghResPtr res = first();
        EmailRes(res && res->GetResType() == kResTypeArticle ? res.Get() : nullptr);
    });

    // Resources.
    add("actNewCategory", QStringLiteral("新建类别(&C)..."), QKeySequence("Ctrl+Shift+K"), [this] {
        QString name = QStringLiteral("新类别");
        if (AskText(QStringLiteral("新建类别"), QStringLiteral("名称:"), false, &name))
            ShowResource(NewCategory(name.toStdU16String()).Get());
    });
    add("actNewArticle", QStringLiteral("新建文章(&A)..."), QKeySequence::New, [this] {
        QString name = QStringLiteral("新文章");
        if (!AskText(QStringLiteral("新建文章"), QStringLiteral("标题:"), false, &name)) return;
        if (TPghResPtr a = NewArticle(name.toStdU16String())) {
            ShowResource(a.Get());
            if (CurrentResource().Get() == a.Get()) EditArticle();
        }
    });
    add("actRename", QStringLiteral("重命名(&M)"), QKeySequence("F2"), [this, first] {
        TPghResPtr res = first();
        if (!res) return;
        QString name = QString::fromStdU16String(res->GetName());
        if (!AskText(QStringLiteral("重命名"), QStringLiteral("新名称:"), false, &name)) return;
        ComPtr<TPghResMgrActions> act = MakeComObject<TPghResMgrActions>(CurrentLibrary().Get());
        if (!act->Rename(res.Get(), name.toStdU16String()))
            Fail(QStringLiteral("无法重命名为 \"%1\"").arg(name));
    });
    add("actColor", QStringLiteral("标记颜色(&L)..."), {}, [this] {
        TPghResArray items = SelectedResources();
        if (items.empty()) return;
        const QColor c = QColorDialog::getColor(Qt::red, this, QStringLiteral("标记颜色"));
        if (!c.isValid()) return;
        MakeComObject<TPghResMgrActions>(CurrentLibrary().Get())->Mark(items, TColorFromColor(c));
    });
    add("actIcon", QStringLiteral("更改图标(&O)..."), {}, [this, first] {
        if (TPghResPtr res = first()) tree_->SelectResIcon(res.Get());
    });
    add("actPassword", QStringLiteral("设置密码(&P)..."), {}, [this, first] {
        TPghResPtr res = first();
        if (!res) return;
        QString pass;
        const bool has = !res->GetPassword().empty() || res->GetEncrypted();
        if (!AskText(QStringLiteral("密码"),
                     has ? QStringLiteral("输入当前密码以取消保护:") : QStringLiteral("新密码:"),
                     true, &pass))
            return;
        ComPtr<TPghResMgrActions> act = MakeComObject<TPghResMgrActions>(CurrentLibrary().Get());
        const bool ok = has ? act->RemovePass(res.Get(), pass.toStdU16String())
                            : act->AddPass(res.Get(), pass.toStdU16String());
        if (!ok) Fail(QStringLiteral("密码未能更改"));
    });
    add("actCut", QStringLiteral("剪切(&T)"), QKeySequence::Cut,
        [this] { tree_->Cut(SelectedResources()); });
    add("actCopy", QStringLiteral("复制(&C)"), QKeySequence::Copy,
        [this] { tree_->Copy(SelectedResources()); });
    add("actPaste", QStringLiteral("粘贴(&P)"), QKeySequence::Paste,
        [this] { tree_->Paste(CurrentCategory().Get()); });
    for (const char* name : {"actCut", "actCopy", "actPaste"}) {
        // Only while a resource view has the focus; the editors keep their own.
        actions_[name]->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        tree_->addAction(actions_[name]);
        res_list_->addAction(actions_[name]);
    }
    add("actMove", QStringLiteral("移动到(&V)..."), {}, [this] {
        TPghResArray items = SelectedResources();
        if (items.empty() || !CurrentLibrary()) return;
        TPghResPtr target;
        if (FAILED(ChoosePghResource(CurrentLibrary().Get(), {kResTypeCategory}, &target)) ||
            !target)
            return;
        MakeComObject<TPghResMgrActions>(CurrentLibrary().Get())->MoveTo(items, target.Get());
    });
    add("actRecycle", QStringLiteral("删除到回收站(&D)"), QKeySequence::Delete,
        [this] { RecycleSelected(); });
    add("actDelete", QStringLiteral("彻底删除"), QKeySequence("Shift+Del"), [this] {
        if (QMessageBox::question(this, QStringLiteral("确认"),
                                  QStringLiteral("彻底删除所选内容吗? 此操作不能撤销。")) ==
            QMessageBox::Yes)
            DeleteSelected();
    });
    add("actRestore", QStringLiteral("还原(&R)"), {}, [this] { RestoreSelected(); });
    add("actEmptyRecycleBin", QStringLiteral("清空回收站"), {}, [this] {
        if (QMessageBox::question(this, QStringLiteral("确认"),
                                  QStringLiteral("清空回收站吗? 此操作不能撤销。")) ==
            QMessageBox::Yes)
            EmptyRecycleBin();
    });
    add("actBookmark", QStringLiteral("添加书签(&K)..."), QKeySequence("Ctrl+D"),
        [this, first] { BookMarkRes(first().Get()); });
    add("actSearch", QStringLiteral("搜索(&S)..."), QKeySequence::Find,
        [this] { SearchRes(CurrentCategory().Get()); });
    add("actProperties", QStringLiteral("属性(&R)..."), QKeySequence("Alt+Return"),
        [this, first] { ShowProperty(first().Get()); });

    // The article.
    add("actEditArticle", QStringLiteral("编辑文章(&E)"), QKeySequence("Ctrl+E"),
        [this] { EditArticle(); });
    add("actSaveArticle", QStringLiteral("保存文章(&S)"), QKeySequence::Save,
        [this] { SaveArticle(); });
    add("actViewSource", QStringLiteral("查看源代码(&U)"), QKeySequence("Ctrl+U"),
        [this] { article_tabs_->setCurrentWidget(source_); });

    // Common dialogs.
    add("actOptions", QStringLiteral("选项(&O)..."), {}, [] { ShowPghOptionsDialog(u""); });
    add("actAbout", QStringLiteral("关于(&A)..."), {}, [] { ShowPghAboutBox(); });
}

void TPghMainForm::CreateMenus() {
    auto put = [this](QMenu* menu, const std::vector<const char*>& names) {
        for (const char* n : names) {
            if (*n == 0)
                menu->addSeparator();
            else
                menu->addAction(actions_.at(n));
        }
    };
    QMenu* file = menuBar()->addMenu(QStringLiteral("文件(&F)"));
    put(file, {"actNewLibrary", "actOpenLibrary"});
    recent_menu_ = file->addMenu(QStringLiteral("最近的文档库"));
    put(file, {"actRefreshLibraries", "", "actImport", "actExport", "actEBook", "actEmail", "",
               "actRebuildLibrary", "", "actExit"});
    QMenu* edit = menuBar()->addMenu(QStringLiteral("编辑(&E)"));
    put(edit, std::vector<const char*>(std::begin(kResourceActions), std::end(kResourceActions)));
    QMenu* article = menuBar()->addMenu(QStringLiteral("文章(&A)"));
    put(article, {"actEditArticle", "actSaveArticle", "actViewSource"});
    QMenu* view = menuBar()->addMenu(QStringLiteral("查看(&V)"));
    for (QDockWidget* dock : findChildren<QDockWidget*>())
        view->addAction(dock->toggleViewAction());
    QMenu* tools = menuBar()->addMenu(QStringLiteral("工具(&T)"));
    put(tools, {"actOptions"});
    QMenu* help = menuBar()->addMenu(QStringLiteral("帮助(&H)"));
    put(help, {"actAbout"});

    QToolBar* bar = addToolBar(QStringLiteral("工具栏"));
    bar->setObjectName("MainToolBar");
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (const char* n : {"actOpenLibrary", "actNewCategory", "actNewArticle", "actEditArticle",
                          "actSaveArticle", "actRecycle", "actSearch", "actImport", "actExport"})
        bar->addAction(actions_.at(n));
    RebuildRecentMenu();
}

void TPghMainForm::RebuildRecentMenu() {
    if (!recent_menu_) return;
    recent_menu_->clear();
    for (const std::string& file : recent_) {
        QAction* a = recent_menu_->addAction(QString::fromStdString(file));
        connect(a, &QAction::triggered, this, [this, file] { OpenLibraryFile(file); });
    }
    recent_menu_->setEnabled(!recent_.empty());
}

void TPghMainForm::ShowContextMenu(QWidget* View, const QPoint& Pos) {
    UpdateActions();
    QMenu menu(this);
    std::vector<const char*> names(std::begin(kResourceActions), std::end(kResourceActions));
    names.insert(names.end(), {"", "actImport", "actExport", "actEmail"});
    for (const char* n : names) {
        if (*n == 0)
            menu.addSeparator();
        else if (actions_.at(n)->isEnabled())
            menu.addAction(actions_.at(n));
    }
    auto* area = dynamic_cast<QAbstractScrollArea*>(View);
    menu.exec((area ? area->viewport() : View)->mapToGlobal(Pos));
}

void TPghMainForm::UpdateActions() {
    const bool lib = CurrentLibrary() != nullptr;
    const TPghResPtr cat = CurrentCategory();
    const bool in_category = cat && cat->GetResType() == kResTypeCategory;
    const bool article = current_ && current_->GetResType() == kResTypeArticle;
    for (const char* n : {"actNewCategory", "actNewArticle", "actImport", "actEBook"})
        actions_.at(n)->setEnabled(in_category);
    for (const char* n :
         {"actRebuildLibrary", "actExport", "actEmail", "actRename", "actColor", "actIcon",
          "actPassword", "actCut", "actCopy", "actPaste", "actMove", "actRecycle", "actDelete",
          "actRestore", "actEmptyRecycleBin", "actBookmark", "actSearch", "actProperties"})
        actions_.at(n)->setEnabled(lib);
    actions_.at("actEditArticle")->setEnabled(article && !editing_);
    // The view being edited says so on its tab.
    const bool in_browser = editing_ && browser_ && browser_->Mode() == nwmEditMode;
    if (browser_)
        article_tabs_->setTabText(
            article_tabs_->indexOf(browser_),
            in_browser ? QStringLiteral("文章 (编辑中)") : QStringLiteral("文章"));
    article_tabs_->setTabText(
        article_tabs_->indexOf(source_),
        editing_ && !in_browser ? QStringLiteral("源代码 (编辑中)") : QStringLiteral("源代码"));
    actions_.at("actSaveArticle")->setEnabled(article && editing_);
}

void TPghMainForm::SaveWindowSettings() {
    WriteBytes("Geometry", saveGeometry());
    WriteBytes("State", saveState());
    WriteBytes("MainSplitter", main_split_->saveState());
    WriteBytes("LeftSplitter", left_split_->saveState());
    WriteBytes("RightSplitter", right_split_->saveState());
    std::string recent;
    for (const std::string& f : recent_) recent += (recent.empty() ? "" : ";") + f;
    SavePghRegistryInformation(kMainWindowKey, "RecentLibraries", Variant(recent));
}

void TPghMainForm::RestoreWindowSettings() {
    restoreGeometry(ReadBytes("Geometry"));
    restoreState(ReadBytes("State"));
    main_split_->restoreState(ReadBytes("MainSplitter"));
    left_split_->restoreState(ReadBytes("LeftSplitter"));
    right_split_->restoreState(ReadBytes("RightSplitter"));
    const std::string recent =
        GetPghRegistryInformation(kMainWindowKey, "RecentLibraries", Variant(std::u16string_view()))
            .ToUtf8();
    recent_.clear();
    for (const QString& f : QString::fromStdString(recent).split(';', Qt::SkipEmptyParts))
        recent_.push_back(f.toStdString());
    RebuildRecentMenu();
}

}  // namespace pgh
