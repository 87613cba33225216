// The change-avatar sheet's states and buttons, and the photo block's state choice.
#include "OverlayFixture.h"
#include "module/core/ModuleState.h"
#include "module/profiles/photos/CreatePhoto.h"
#include "module/profiles/photos/PhotoElement.h"
#include "module/profiles/photos/SwipeChangeAvatar.h"
#include "module/ui/menu/SwipeMenu.h"
#include "module/users/My.h"
#include "module/users/User.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kMe = u"a00000000000000000000000000000a1"_s;
const QString kBob = u"b00000000000000000000000000000b1"_s;
// The name carries the size 800 x 600. A later test uses a name without numbers as its unsized
// photo.
const QString kPhoto = u"https://img.test/u/b1/photo_800_600.jpg"_s;

class ChangeAvatar : public OverlayFixture {
protected:
    void SetUp() override
    {
        resetModuleState();
        OverlayFixture::SetUp();
        // The same user object is kept here and handed to My, so a deletion made by the sheet
        // shows up through me.
        me = User::make(kMe);
        me->setName(u"Marta"_s);
        My::setInfo(me);
    }
    void TearDown() override
    {
        OverlayFixture::TearDown();
        resetModuleState();
    }
    // Searches from the top of the stack down, so it finds the sheet even if another popup lies
    // above it. Null means that no such sheet is on the stack.
    SwipeChangeAvatar* sheetShown() const
    {
        const auto& stack = PopUper::popups();
        for (auto it = stack.crbegin(); it != stack.crend(); ++it)
            if (auto* s = qobject_cast<SwipeChangeAvatar*>((*it)->popupItem()))
                return s;
        return nullptr;
    }
    UserPtr me;
};

struct StateRow {
    const char* state;
    bool deleteVisible;
    // Sets the message colour. It is separate from inFailGroup: failServerLoad is a failure and
    // shown in red, yet lies outside the failPhoto group.
    bool failed;
    bool inFailGroup;
};

TEST_F(ChangeAvatar, EachStateShowsItsMessageColourAndDeleteRow)
{
    const StateRow rows[] = {{"newAvatar", false, false, false},
                             {"changeAvatar", true, false, false},
                             {"failAvatar", true, true, true},
                             {"failAvatarNoPhoto", false, true, true},
                             {"failServerLoad", true, true, false}};
    for (const StateRow& r : rows) {
        // A bare sheet is enough, since these values follow from the state alone and nothing has
        // to be on screen.
        SwipeChangeAvatar sheet;
        sheet.setState(QString::fromLatin1(r.state));
        EXPECT_EQ(sheet.currentState(), QString::fromLatin1(r.state));
        EXPECT_EQ(sheet.deleteVisible(), r.deleteVisible) << r.state;
        EXPECT_EQ(sheet.failed(), r.failed) << r.state;
        EXPECT_EQ(sheet.messageColor() == QColor::fromRgb(0xF44336), r.failed) << r.state;
        // A state may have no groups at all, so the result is tested before it is used.
        const auto groups = sheet.stateGroups(sheet.currentState());
        EXPECT_EQ(groups && groups->contains(u"failPhoto"_s), r.inFailGroup) << r.state;
    }
    SwipeChangeAvatar sheet;
    EXPECT_EQ(sheet.currentState(), u"newAvatar"_s);
    EXPECT_TRUE(sheet.needAuth());
    // setState keeps the current state when the name is unknown, so a wrong name cannot leave the
    // sheet without one.
    sheet.setState(u"default"_s);
    EXPECT_EQ(sheet.currentState(), u"newAvatar"_s) << "an unknown state is ignored";
}

TEST_F(ChangeAvatar, CameraAndDeleteWaitForTheSlideOut)
{
    int cams = 0;
    // The lambda refers to a local counter, so it may run only within this test. An empty galery
    // is enough here because the button is never clicked.
    SwipeChangeAvatar::installServices({.realCam = [&] { ++cams; }, .galery = {}});
    showSheet(SwipeChangeAvatar::open(SwipeChangeAvatar::CHANGE_AVATAR));
    ASSERT_NE(sheetShown(), nullptr);
    sheetShown()->cameraClicked();
    // Stops 1 ms short of the delay to show that the click alone does not open the camera. The
    // frames that follow carry the clock past it.
    clock.advance(SwipeChangeAvatar::AFTER_HIDE_MS - 1);
    EXPECT_EQ(cams, 0);
    frames(40);
    EXPECT_EQ(cams, 1);

    me->setPhoto(kPhoto);
    showSheet(SwipeChangeAvatar::open(SwipeChangeAvatar::CHANGE_AVATAR));
    ASSERT_NE(sheetShown(), nullptr);
    sheetShown()->deleteClicked();
    // The photo is still there right after the click, because the deletion waits for the sheet to
    // slide out, as the camera does.
    EXPECT_EQ(me->photo(), kPhoto);
    frames(40);
    EXPECT_TRUE(me->photo().isEmpty()) << "the deletion ran after the slide";
    EXPECT_TRUE(CreatePhoto::newAva);
}

TEST_F(ChangeAvatar, GalleryPickGoesToThePhotoPipeline)
{
    // Keeps the callback given to the gallery so that the test can answer later, as a user picking
    // a picture would.
    std::function<void(const QImage&)> handler;
    SwipeChangeAvatar::installServices(
        {.realCam = {},
         .galery = [&](std::function<void(const QImage&)> done) { handler = done; }});
    showSheet(SwipeChangeAvatar::open(SwipeChangeAvatar::NEW_AVATAR));
    sheetShown()->galleryClicked();
    // Calling an empty std::function throws, so the test stops here if the click did not reach the
    // gallery.
    ASSERT_TRUE(handler);
    QImage picture(1500, 1500, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    // The 1500 x 1500 picture is brought down to 1000 x 1000 within this call, so the size can be
    // checked straight away.
    handler(picture);
    // The pipeline's downscale took it; a grey square has no face, so the face step drops it.
    EXPECT_EQ(CreatePhoto::photo.size(), QSize(1000, 1000));
    // The face step answers later, so the event loop is run for up to 10 seconds until the picture
    // is dropped. newAva must then still be false.
    EXPECT_TRUE(QTest::qWaitFor([] { return CreatePhoto::photo.isNull(); }, 10000));
    EXPECT_FALSE(CreatePhoto::newAva);
}

// ---- the photo block ----

struct BlockRow {
    const char* name;
    bool mine;
    bool photo;
    bool uploading;
    const char* state;
    int paddingTop;
};
void PrintTo(const BlockRow& r, std::ostream* os)
{
    *os << r.name;
}
// Takes its setup and the signed-in user from ChangeAvatar. WithParamInterface adds the rows
// without bringing in a second Test base.
class PhotoBlock : public ChangeAvatar, public ::testing::WithParamInterface<BlockRow> {};

TEST_P(PhotoBlock, StateFollowsTheUser)
{
    const BlockRow& r = GetParam();
    const UserPtr user = r.mine ? me : User::make(kBob);
    if (r.photo)
        user->setPhoto(kPhoto);
    // This buffer is static and belongs to the signed-in user's upload. It is filled for another
    // user's row too, to show that their block ignores it.
    if (r.uploading)
        CreatePhoto::avatarBigBD = QImage(400, 300, QImage::Format_ARGB32);
    // The block asks for the photo at the menu's width, which the last laid-out menu set.
    const int menuWidth = std::exchange(SwipeMenu::menuWidth, 360);
    PhotoElement block;
    block.setUser(user);
    EXPECT_EQ(block.viewState(), QString::fromLatin1(r.state));
    EXPECT_EQ(block.paddingTop(), r.paddingTop);
    // An upload wins over a stored photo: MineUploading has both and must report the buffer's 400
    // x 300. For another user the same flags fall through to the photo branch.
    if (r.uploading && r.mine) {
        EXPECT_EQ(block.widthPhoto(), 400);
        EXPECT_EQ(block.heightPhoto(), 300);
    } else if (r.photo) {
        EXPECT_FALSE(block.bestURL().isEmpty());
        EXPECT_GT(block.widthPhoto(), 0);
    } else {
        EXPECT_TRUE(block.bestURL().isEmpty());
    }
    SwipeMenu::menuWidth = menuWidth;
}

// The padding is 16 in all rows but TheirsNoPhoto, where it is 7. Each case starts with a fresh
// block, so no row depends on an earlier one.
INSTANTIATE_TEST_SUITE_P(
    Rows, PhotoBlock,
    ::testing::Values(BlockRow{"MinePhoto", true, true, false, "photo", 16},
                      BlockRow{"MineNoPhoto", true, false, false, "my_no_photo", 16},
                      BlockRow{"MineUploading", true, true, true, "buffer", 16},
                      BlockRow{"TheirsPhoto", false, true, false, "photo", 16},
                      BlockRow{"TheirsNoPhoto", false, false, false, "no_photo", 7},
                      BlockRow{"TheirsWhileMineUploads", false, true, true, "photo", 16}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChangeAvatar, BlockTapsOpenTheSheetOnlyForMine)
{
    PhotoElement block;
    block.setUser(me);
    block.addPhotoClicked();
    ASSERT_NE(sheetShown(), nullptr);
    EXPECT_EQ(sheetShown()->currentState(), u"newAvatar"_s);
    EXPECT_FALSE(sheetShown()->deleteVisible());
    // The first sheet has to be off the stack before the next part, or sheetShown would find it
    // and the null check would fail.
    PopUper::closeAll();
    frames(40);

    const UserPtr bob = User::make(kBob);
    bob->setPhoto(kPhoto);
    block.setUser(bob);
    block.photoClicked();
    EXPECT_EQ(sheetShown(), nullptr) << "another user's photo opens nothing";
    // The same tap that did nothing for bob opens the sheet here, in the changeAvatar state
    // because a photo is now set.
    me->setPhoto(kPhoto);
    block.setUser(me);
    block.photoClicked();
    ASSERT_NE(sheetShown(), nullptr);
    EXPECT_EQ(sheetShown()->currentState(), u"changeAvatar"_s);
}

TEST_F(ChangeAvatar, AFailedLoadTurnsMineIntoAddPhoto)
{
    me->setPhoto(kPhoto);
    PhotoElement block;
    block.setWidth(360);
    block.setUser(me);
    // At a width of 360 an 800 x 600 photo is 360 * 600 / 800 = 270 high, so the block's width
    // must be set first.
    block.photoReady(800, 600);
    EXPECT_DOUBLE_EQ(block.imageHeight(), 270);
    EXPECT_TRUE(block.shadeVisible());
    // The user still has a photo address, but the block now offers to add one, since the picture
    // could not be loaded.
    block.errorLoadBigPhoto();
    EXPECT_EQ(block.viewState(), u"my_no_photo"_s);

    // Another user's unsized photo that fails: only the padding moves.
    const UserPtr bob = User::make(kBob);
    bob->setPhoto(u"https://img.test/u/b1/photo.jpg"_s);
    block.setUser(bob);
    EXPECT_EQ(block.viewState(), u"photo"_s);
    EXPECT_FALSE(block.shadeVisible());
    // For another user there is nothing to offer, so the state stays "photo" and the padding
    // becomes 9.
    block.errorLoadBigPhoto();
    EXPECT_EQ(block.viewState(), u"photo"_s);
    EXPECT_EQ(block.paddingTop(), 9);
}

} // namespace
