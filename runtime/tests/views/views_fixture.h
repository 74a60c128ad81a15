#pragma once
// The views against real library files (the object model's fixture) in an offscreen Qt
// application, and the owner's part of keeping a tree in step with a library's reports.

#include <QApplication>
#include <QDropEvent>
#include <QElapsedTimer>
#include <functional>

#include "platform/testing/offscreen_app.h"
#include "runtime/tests/fixtures/wait_for.h"
#include "runtime/tests/model/model_fixture.h"
#include "runtime/views/lib_mgr_list_view.h"
#include "runtime/views/resource_tree.h"

namespace pgh::testing {

class ViewTest : public ModelTest {
  protected:
    OffscreenApp app_;
};

// Drags Data over pos of a view's viewport and drops it there, as a drag would: Qt delivers a
// drop only after the drag entered and moved. Returns whether the view accepted the move.
inline bool DragAndDrop(QWidget* viewport, QPoint pos, const QMimeData* data) {
    QDragEnterEvent enter(pos, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(pos, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    const bool accepted = move.isAccepted();
    QDropEvent drop(pos, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    return accepted;
}

// What a host does with the list's events: the tree follows every change of the library.
inline void FollowLibraryReports(TVelmPghLibMgrListView& list, TVelmPghResourceTree& tree) {
    list.OnResAdded = [&tree](QObject*, IPghBaseResource* res) {
        if (res->GetResType() == kResTypeCategory)
            tree.AddNewCategoryNode(res);
        else if (res->GetResType() == kResTypeArticle)
            tree.AddNewArticleNode(res);
    };
    list.OnResMoved = [&tree](QObject*, IPghBaseResource* res, IPghBaseResource* from,
                              IPghBaseResource* to) { tree.MoveResNode(res, from, to); };
    list.OnResUpdated = [&tree](QObject*, IPghBaseResource* res) { tree.UpdateResNode(res); };
    list.OnResDeleted = [&tree](QObject*, IPghBaseResource* res) { tree.DeleteResNode(res); };
    list.OnSubResCleared = [&tree](QObject*, IPghBaseResource* res) { tree.ClearSubRes(res); };
}

// The names of a node's children, in order ("" for none).
inline std::vector<std::string> ChildNames(const TPghResNode* node) {
    std::vector<std::string> names;
    if (!node) return names;
    for (const auto& c : node->Children) names.push_back(Utf16ToUtf8(c->ResName));
    return names;
}

}  // namespace pgh::testing
