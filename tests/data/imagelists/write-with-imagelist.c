/* Writes an image list the system's own image-list code made: 34 cells of 16 x 16 with masks,
 * added from one strip, saved with ImageList_Write. Cell k: red k * 7, green x * 16, blue y * 16;
 * mask cell k is transparent where x + y < k % 16 (as make-fixtures.py draws its grids).
 * Built with mingw-w64 and run once under Wine; its output, wine-24-34.il, is committed:
 *   x86_64-w64-mingw32-gcc -O2 -o write-with-imagelist.exe write-with-imagelist.c \
 *       -lcomctl32 -lole32 -lgdi32 -luser32
 *   wine write-with-imagelist.exe wine-24-34.il */
#define COBJMACROS
#include <windows.h>
#include <commctrl.h>
#include <objidl.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv)
{
    enum { Count = 34, W = 16 * Count, H = 16, MaskStride = W / 8 };
    if (argc != 2) {
        fprintf(stderr, "usage: write-with-imagelist <output>\n");
        return 2;
    }
    InitCommonControls();
    CoInitialize(NULL);

    BITMAPINFO info;
    memset(&info, 0, sizeof info);
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = W;
    info.bmiHeader.biHeight = -H; /* top-down */
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = NULL;
    HDC screen = GetDC(NULL);
    HBITMAP image = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, NULL, 0);
    ReleaseDC(NULL, screen);
    if (!image)
        return 3;
    const int stride = ((W * 3 + 3) / 4) * 4;
    static unsigned char mask[H * MaskStride];
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int k = x / 16, cx = x % 16;
            unsigned char* p = (unsigned char*)bits + y * stride + x * 3;
            p[0] = (unsigned char)(y * 16); /* blue */
            p[1] = (unsigned char)(cx * 16); /* green */
            p[2] = (unsigned char)(k * 7);  /* red */
            if (cx + y < k % 16)
                mask[y * MaskStride + x / 8] |= (unsigned char)(0x80 >> (x % 8));
        }
    HBITMAP maskBitmap = CreateBitmap(W, H, 1, 1, mask);

    HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR24 | ILC_MASK, Count, 4);
    if (!list || ImageList_Add(list, image, maskBitmap) != 0 || ImageList_GetImageCount(list) != Count)
        return 4;
    IStream* stream = NULL;
    if (CreateStreamOnHGlobal(NULL, TRUE, &stream) != S_OK || !ImageList_Write(list, stream))
        return 5;
    HGLOBAL global = NULL;
    STATSTG stat;
    GetHGlobalFromStream(stream, &global);
    IStream_Stat(stream, &stat, STATFLAG_NONAME);
    const size_t size = (size_t)stat.cbSize.QuadPart;
    FILE* out = fopen(argv[1], "wb");
    if (!out)
        return 6;
    fwrite(GlobalLock(global), 1, size, out);
    GlobalUnlock(global);
    fclose(out);
    printf("%u bytes, %d images\n", (unsigned)size, ImageList_GetImageCount(list));
    return 0;
}
