// The action list's image list: its changes reach the list's OnChange, its actions see it, and a
// freed image list leaves no reference behind.
#include "Compat/Controls/ActnList.h"

#include "Compat/Graphics/ImgList.h"

#include <gtest/gtest.h>

namespace {

TEST(ActionImages, TheListFollowsItsImageList)
{
    TComponent owner;
    auto* list = new TActionList(&owner);
    auto* action = new TAction(&owner);
    action->SetActionList(list);
    auto* images = new TCustomImageList(&owner);
    int changes = 0;
    list->OnChange = [&](TObject*) { ++changes; };
    EXPECT_EQ(action->Images(), nullptr);

    list->SetImages(images);
    EXPECT_EQ(list->Images(), images);
    EXPECT_EQ(action->Images(), images);
    EXPECT_EQ(images->ChangeLinkCount(), 1);
    TBitmap red(16, 16);
    red.Clear(clRed);
    images->Add(&red, nullptr);
    EXPECT_EQ(changes, 1);

    // Another image list: the first no longer reaches the action list.
    auto* other = new TCustomImageList(&owner);
    list->SetImages(other);
    EXPECT_EQ(images->ChangeLinkCount(), 0);
    images->Add(&red, nullptr);
    EXPECT_EQ(changes, 1);
    other->Add(&red, nullptr);
    EXPECT_EQ(changes, 2);

    // Freeing the image list clears Images.
    delete other;
    EXPECT_EQ(list->Images(), nullptr);
    EXPECT_EQ(action->Images(), nullptr);
}

} // namespace
