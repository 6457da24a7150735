#include "Presentation/PresentationSong.h"

#include "Songs/Song.h"
#include "Units/Bitmap32.h"

TPresentationSong::TPresentationSong() : FSong(std::make_unique<TSong>()) {}

TPresentationSong::~TPresentationSong() = default;

int32_t TPresentationSong::GetCount()
{
    return FSong->Pages().Count();
}

bool TPresentationSong::LoadFromFile(const QString& fileName)
{
    FSong->LoadFromFile(fileName);
    FFileName = fileName;
    return true;
}

void TPresentationSong::Assign(const TPersistent* source)
{
    TPresentationObject::Assign(source);
    if (auto* other = dynamic_cast<const TPresentationSong*>(source))
        FSong->Assign(*other->FSong);
}

TBitmap32* TPresentationSong::Render(int32_t w, int32_t h, int32_t pageNr, TRenderFlags, TColor)
{
    if (pageNr < 1 || pageNr > GetCount())
        return nullptr;
    return NewRenderBitmap(w, h);
}
