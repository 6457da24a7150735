// The drawing surface of one song page: a metafile of the reference page size with the markup
// renderer on it. It keeps the renderer's header away from the song model's (each names its own
// "not set" colour) and gives the page builder only what it uses. Main thread only.
#pragma once

#include "Compat/Graphics/Colors.h"

#include <QString>

#include <cstdint>
#include <memory>

class TMetafile;

class TSongPageCanvas {
public:
    // A new metafile for an output of w × h, the renderer on it, the scene begun, the brush clear.
    TSongPageCanvas(int32_t w, int32_t h);
    ~TSongPageCanvas();
    TSongPageCanvas(const TSongPageCanvas&) = delete;
    TSongPageCanvas& operator=(const TSongPageCanvas&) = delete;

    // The renderer.
    void Cmd(const QString& text);
    void NewLineIfNotEmpty();
    void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height);
    void SetVarStore(char16_t index, int16_t value);
    void TagColor(TColor color);
    void SetChordFontColor(TColor color);
    void SetChordFont(const QString& name, int32_t height);
    // The height of the text held (what DrawRect measures).
    int32_t HeldHeight();
    bool TryDraw();
    void Draw();
    void DrawShadow(TColor color);
    void Clear();

    // The canvas font.
    void SetFontName(const QString& name);
    // The width of the text in the canvas font at the height, without style.
    int32_t MeasureWidth(const QString& text, int32_t height);

    // Ends the scene and completes the metafile; the canvas is done with.
    std::unique_ptr<TMetafile> Finish();

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};
