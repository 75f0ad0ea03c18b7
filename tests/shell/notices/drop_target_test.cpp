// The main window's drop target: a drag becomes enter, moves, then a leave or one more move and
// the drop, each sent to the window with its record, and the source always hears "copy".

#include "notices_test_support.h"

#include "connection/bus/window_message_ids.h"
#include "shell/dragdrop/ole_drop_info.h"
#include "shell/dragdrop/ole_drop_target_ex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace DuiLib;
using namespace kesto::test;
using kesto::shell::COleDropInfo;
using kesto::shell::COleDropTargetEx;

namespace {

// What a window copied from one drag message.
struct Seen {
    UINT message;
    // False when the message came with a null wParam; the fields below then keep their zeros and
    // the empty list, so a case has to check this before it reads meaning into them.
    bool hasRecord;
    std::vector<std::wstring> uris;
    DWORD keyState, dropEffect, allowedEffects;
    POINT point;
};

class DropTarget : public NoticeTest {
protected:
    void SetUp() override {
        NoticeTest::SetUp();
        // The range test works because the enter, over, drop and leave ids lie together, with
        // enter the lowest and leave the highest; an id outside that range is passed on
        // unrecorded. Setting handled to FALSE lets the window go on with its usual handling.
        parent_->onCustom = [this](UINT m, WPARAM w, LPARAM, BOOL& handled) {
            handled = FALSE;
            if (m < kesto::UM_DRAG_ENTER || m > kesto::UM_DRAG_LEAVE) return LRESULT{0};
            const auto* info = reinterpret_cast<const COleDropInfo*>(w);
            Seen s{m, info != nullptr, {}, 0, 0, 0, {}};
            if (info) {
                // A record without data and a record with an empty list both end up as an empty
                // uris here. The list is copied, so a case can still compare it after the message
                // has returned.
                s.uris = info->data ? info->data->uris : std::vector<std::wstring>{};
                s.keyState = info->keyState;
                s.dropEffect = info->dropEffect;
                s.allowedEffects = info->allowedEffects;
                s.point = info->point;
            }
            seen_.push_back(s);
            return LRESULT{0};
        };
        // Registration needs the parent window, so it follows the base SetUp, and the handler is
        // already in place when the first event can come.
        ASSERT_TRUE(target_.Register(parent()));
    }
    std::vector<UINT> Messages() const {
        std::vector<UINT> ids;
        for (const Seen& s : seen_) ids.push_back(s.message);
        return ids;
    }

    COleDropTargetEx target_;
    std::vector<Seen> seen_;
};

// Each script is played event by event against the one registered target. The first move gives
// only the enter, and a drop gives a move and then the drop: three moves and a drop make 1 + 2 + 2
// = 5 messages.
TEST_F(DropTarget, EventsBecomeMessagesInOrder) {
    enum Event { kMove, kLeave, kDrop };
    struct Case {
        const char* what;
        std::vector<Event> events;
        std::vector<UINT> messages;
    };
    using namespace kesto;
    const Case cases[] = {
        {"moves, then a drop", {kMove, kMove, kMove, kDrop}, {UM_DRAG_ENTER, UM_DRAG_OVER, UM_DRAG_OVER, UM_DRAG_OVER, UM_DROP}},
        {"moves, then a leave", {kMove, kMove, kLeave}, {UM_DRAG_ENTER, UM_DRAG_OVER, UM_DRAG_LEAVE}},
        {"a second drag enters again", {kMove, kLeave, kMove, kDrop}, {UM_DRAG_ENTER, UM_DRAG_LEAVE, UM_DRAG_ENTER, UM_DRAG_OVER, UM_DROP}},
        {"a leave without a drag", {kLeave}, {}},
    };
    const DragData files{{L"file:///home/user/%E5%9B%BE.jpg", L"file:///home/user/b.apk"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the record is emptied between cases; the target keeps its state. The scripts
        // therefore also check that a drop or a leave ends the drag: the lone leave in the last
        // case follows a finished drop and must send nothing.
        seen_.clear();
        for (Event e : c.events) {
            if (e == kMove) {
                EXPECT_EQ(DeliverDragMotion(parent(), MK_LBUTTON, POINT{10, 20}), DROPEFFECT_COPY);
            } else if (e == kLeave) {
                DeliverDragLeave(parent());
            } else {
                // The suggested effect is a move and a move is allowed, yet the answer has to be
                // copy.
                EXPECT_EQ(DeliverDrop(parent(), files, DROPEFFECT_MOVE, DROPEFFECT_COPY | DROPEFFECT_MOVE, POINT{30, 40}),
                          DROPEFFECT_COPY);
            }
        }
        EXPECT_EQ(Messages(), c.messages);
    }
}

// The five calls give six messages: 0 enter, 1 over, 2 the over sent by the drop, 3 the drop, 4
// the enter of a second drag, 5 its leave. The indexes below rely on that order.
TEST_F(DropTarget, RecordsCarryWhatTheirEventKnows) {
    const DragData files{{L"file:///tmp/a.txt", L"https://example.test/b"}};
    DeliverDragMotion(parent(), MK_LBUTTON | MK_CONTROL, POINT{5, 6});
    DeliverDragMotion(parent(), MK_LBUTTON, POINT{7, 8});
    DeliverDrop(parent(), files, DROPEFFECT_COPY, DROPEFFECT_COPY | DROPEFFECT_LINK, POINT{9, 10});
    DeliverDragMotion(parent(), MK_LBUTTON, POINT{1, 1});
    DeliverDragLeave(parent());
    ASSERT_EQ(seen_.size(), 6u);
    const Seen& enter = seen_[0];
    EXPECT_TRUE(enter.uris.empty());  // the data arrives with the drop
    EXPECT_EQ(enter.keyState, DWORD(MK_LBUTTON | MK_CONTROL));
    EXPECT_EQ(enter.dropEffect | enter.allowedEffects, 0u);
    EXPECT_EQ(enter.point.x, 5);
    // The move sent just before the drop already has the URI list. It still reports the left
    // button, as the motion before it did, while the drop itself reports no keys.
    const Seen& lastMove = seen_[2];
    EXPECT_EQ(lastMove.message, kesto::UM_DRAG_OVER);
    EXPECT_EQ(lastMove.uris, files.uris);
    EXPECT_EQ(lastMove.keyState, DWORD(MK_LBUTTON));
    const Seen& drop = seen_[3];
    EXPECT_EQ(drop.message, kesto::UM_DROP);
    EXPECT_EQ(drop.uris, files.uris);
    EXPECT_EQ(drop.keyState, 0u);
    EXPECT_EQ(drop.dropEffect, DROPEFFECT_COPY);
    EXPECT_EQ(drop.allowedEffects, DROPEFFECT_COPY | DROPEFFECT_LINK);
    EXPECT_EQ(drop.point.y, 10);
    EXPECT_FALSE(seen_[5].hasRecord);  // a leave carries no record
}

// After Revoke the source is answered "none" instead of "copy", for motions and drops alike, and
// the window gets no message.
TEST_F(DropTarget, ARevokedTargetHearsNothing) {
    target_.Revoke();
    EXPECT_EQ(DeliverDragMotion(parent(), MK_LBUTTON, POINT{1, 1}), DROPEFFECT_NONE);
    EXPECT_EQ(DeliverDrop(parent(), DragData{{L"file:///x"}}, DROPEFFECT_COPY, DROPEFFECT_COPY, POINT{1, 1}),
              DROPEFFECT_NONE);
    EXPECT_TRUE(seen_.empty());
}

}  // namespace
