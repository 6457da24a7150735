// The imaging settings object of the image components (one program-wide instance) with its
// companion classes: word-transition parameters, hint style and input/output parameter defaults.
#pragma once

#include "Compat/Graphics/Colors.h"
#include "ImageView/ImagingDefs.h"
#include "ImageView/ImagingUtils.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class TBitmap;
class TPen;

enum TIEAntialiasMode : uint8_t { ierNone, ierFast, ierBilinear, ierBicubic };
enum TIEHistogramScale : uint8_t { iehsLinear, iehsLinearClipped, iehsLogarithmic };
enum TIEBackgroundStyle : uint8_t { iebsSolid, iebsHorizontalLines, iebsVerticalLines, iebsGrid, iebsChessboard };
enum TIEEXIFInteroperabilityIndexUsage : uint8_t { ieiiIgnore, ieiiApply, ieiiApplyAndReset };
enum TIEEXIFMakerNotesHandling : uint8_t { iemhIgnore, iemhDecode, iemhDecodeOrDiscardRaw };
// The shapes the settings name; the layer Parts add the others.
enum TIEShape : uint8_t { iesEllipse, iesStar6 };
enum TIECameraRawEngine : uint8_t { iecrDCRaw, iecrLibRaw };
enum TIEDialogBackgroundStyle : uint8_t { iedbDefault, iedbCustom };

// Plain parameter records of the settings, owned by the settings object.
class TIEWordTransitionParams : public TObject {
public:
    QString Word = QStringLiteral("A");
    QString FontName = QStringLiteral("Arial");
    uint8_t Style = 1; // the font style set: fsBold
    int32_t Quality = 200;
};

class TIEHintStyle : public TObject {
public:
    TColor BorderColor = TColor(0xFF000015);
    TColor FillColor = 0xFFFFFF;
    int32_t Transparency = 128;
};

class TIOParamDefaults : public TObject {
public:
    bool EnableAdjustOrientation = false;
    bool RAW_AutoAdjustColors = false;
    bool RAW_HalfSize = false;
    bool RAW_GetEmbeddedJpeg = false;
    TIERAWInterpolation RAW_Interpolation = ieRAWInterpolationLinear;
    bool RAW_QuickInterpolate = true;
    bool RAW_UseAutoWB = false;
    bool RAW_UseCameraWB = false;
    TIOJPEGDCTMethod JPEG_DCTMethod = ioJPEG_ISLOW;
    int32_t JPEG_Quality = 80;
    TIOJPEGScale JPEG_Scale = ioJPEG_FULLSIZE;
    bool PSD_LoadLayers = false;
};

// A setting: the field f<Name> with the getter <Name>() and the setter Set<Name>(v).
#define QV_IE_SETTING(Type, Name, Initial)                                                         \
public:                                                                                           \
    Type Name() const { return f##Name; }                                                          \
    void Set##Name(Type value) { f##Name = value; }                                                \
                                                                                                  \
private:                                                                                          \
    Type f##Name = Initial;

// The imaging settings. One instance, made by GlobalSettingsInstance on first request and freed
// by DestroySingletonInstance; used on the main thread. In this program only the message
// language, the core count and the dialog background are read; the rest keeps its defaults.
class TIEImageEnGlobalSettings : public TObject {
public:
    TIEImageEnGlobalSettings();
    ~TIEImageEnGlobalSettings() override;

    TMsgLanguage MsgLanguage() const { return fMsgLanguage; }
    // An unchanged value is ignored. The original walks the application's components here and
    // changes none of them, so nothing more happens.
    void SetMsgLanguage(TMsgLanguage value);
    // msEnglish, or msSystem while the system's user-interface language is English.
    bool MsgLanguage_IsEnglish() const;

    QV_IE_SETTING(int32_t, DefaultCoresCount, -1)
    QV_IE_SETTING(int32_t, BufferedReadStreamSize, 1024)
    QV_IE_SETTING(TIEOpSys, OpSys, ieosUnknown)
    QV_IE_SETTING(bool, UnicodeOS, false)
    QV_IE_SETTING(TResampleFilter, DefaultPreviewsZoomFilter, rfFastLinear)
    QV_IE_SETTING(TResampleFilter, DefaultResampleFilter, rfFastLinear)
    QV_IE_SETTING(TIEAntialiasMode, DefaultRotateAntiAlias, ierFast)
    QV_IE_SETTING(std::function<void(TObject*)>, DefDialogCenter, nullptr)
    QV_IE_SETTING(QString, DefaultDialogFont, QString())
    QV_IE_SETTING(int64_t, DefMinFileSize, -1)
    QV_IE_SETTING(TIEHistogramScale, DefaultPreviewHistogramScale, iehsLinearClipped)
    QV_IE_SETTING(bool, AutoLocateOnDisk, true)
    QV_IE_SETTING(bool, AutoFragmentBitmap, true)
public:
    bool UseGDIPlus() const { return false; } // the field is kept but never read
    void SetUseGDIPlus(bool value) { fUseGDIPlus = value; }

private:
    bool fUseGDIPlus = true;
    QV_IE_SETTING(bool, UseButtonGlyphsInDialogs, false)
    QV_IE_SETTING(TIEBackgroundStyle, PreviewImageBackgroundStyle, iebsSolid)
    QV_IE_SETTING(TColor, PreviewImageBackgroundColor, TColor(0xFF00000F))
    QV_IE_SETTING(QString, PreviewAdditionalMultipageExts, QStringLiteral("mpg,mpeg,wmv,avi"))
    QV_IE_SETTING(int32_t, SystemColors, 0)
    QV_IE_SETTING(bool, IsRemoteSession, false)
    QV_IE_SETTING(int32_t, SystemDPIX, 0)
    QV_IE_SETTING(int32_t, SystemDPIY, 0)
    QV_IE_SETTING(int32_t, DefaultDPIX, 300)
    QV_IE_SETTING(int32_t, DefaultDPIY, 300)
    QV_IE_SETTING(bool, MMX, false)
    QV_IE_SETTING(int32_t, EdgeX, 0)
    QV_IE_SETTING(int32_t, EdgeY, 0)
    QV_IE_SETTING(int32_t, BorderX, 0)
    QV_IE_SETTING(int32_t, BorderY, 0)
    QV_IE_SETTING(int32_t, VScrollWidth, 0)
    QV_IE_SETTING(int32_t, HScrollHeight, 0)
    QV_IE_SETTING(int32_t, MinZoomDisplayGrid, 400)
    QV_IE_SETTING(int32_t, CustomHintTimeout, 10000)
    QV_IE_SETTING(int32_t, GridMajorStep, 0)
    QV_IE_SETTING(int32_t, GuidelineCount, 5)
public:
    TPen* GridPen() const { return fGridPen.get(); }

private:
    std::unique_ptr<TPen> fGridPen;
    QV_IE_SETTING(TColor, SelectionGridColor, 0xA0A0A0)
    QV_IE_SETTING(QString, MViewExplorerThumbnailExts,
                  QStringLiteral("*.AVI;*.MPG;*.MPE;*.MPEG;*.WMV;*.ASF;*.IVF;*.WM;*.MP4;*.MOV;*.QT;*.RM;*.M2TS;*.MTS;*.MOD;"))
    // Codec hooks of formats this program does not read: carried, never called.
    QV_IE_SETTING(void*, DefGIF_LZWDECOMPFUNC, nullptr)
    QV_IE_SETTING(void*, DefGIF_LZWCOMPFUNC, nullptr)
    QV_IE_SETTING(void*, DefTIFF_LZWDECOMPFUNC, nullptr)
    QV_IE_SETTING(void*, DefTIFF_LZWCOMPFUNC, nullptr)
    QV_IE_SETTING(void*, FileFormats, nullptr)
    QV_IE_SETTING(bool, UseCMYKProfile, true)
    QV_IE_SETTING(bool, UseDefaultFileExists, false)
    QV_IE_SETTING(int32_t, MaxImageEMFSize, 8000)
    QV_IE_SETTING(QString, DefTempPath, QString())
    QV_IE_SETTING(void*, ConvertColorFunction, nullptr)
    QV_IE_SETTING(bool, EnableCMS, false)
    QV_IE_SETTING(int32_t, ColorReductionAlgorithm, -1)
    QV_IE_SETTING(int32_t, ColorReductionQuality, -1)
    QV_IE_SETTING(int32_t, ObjectsTIFFTag, 40101)
    QV_IE_SETTING(bool, UseRelativeStreams, false)
    QV_IE_SETTING(TResampleFilter, PanZoomQualityFilter, rfNone)
    QV_IE_SETTING(int32_t, RedToGrayCoef, 21)
    QV_IE_SETTING(int32_t, GreenToGrayCoef, 71)
    QV_IE_SETTING(int32_t, BlueToGrayCoef, 8)
    QV_IE_SETTING(TIEEXIFInteroperabilityIndexUsage, EXIFInteroperabilityIndexUsage, ieiiApplyAndReset)
    QV_IE_SETTING(TIEEXIFMakerNotesHandling, EXIFMakerNotesHandling, iemhDecodeOrDiscardRaw)
    QV_IE_SETTING(double, PrintDialogMarginsIncrement, 0.01)
    QV_IE_SETTING(double, PrintDialogMarginsMinValue, 0)
public:
    TIEWordTransitionParams* WordTransitionParams() const { return fWordTransitionParams.get(); }

private:
    std::unique_ptr<TIEWordTransitionParams> fWordTransitionParams;
    QV_IE_SETTING(bool, TransitionsDrawAlternative, false)
    QV_IE_SETTING(TIEShape, TransitionsDrawShape, iesStar6)
    QV_IE_SETTING(bool, ApplyColorProfileOnRendering, true)
    QV_IE_SETTING(bool, ReleaseTwainResources, false)
    QV_IE_SETTING(int32_t, TwainTransferBufferSize, 1048576)
    QV_IE_SETTING(bool, TwainCropBufferedTransferedImage, true)
    QV_IE_SETTING(bool, ModelessSelectTwainSource, false)
    QV_IE_SETTING(bool, IsInsideTwain, false)
    QV_IE_SETTING(int32_t, IOPreviewsDialogWidth, 0)
    QV_IE_SETTING(int32_t, IOPreviewsDialogHeight, 0)
public:
    int32_t ImageProcMaxThreads() const { return fImageProcMaxThreads; }
    // A value of 0 or less is stored as 1.
    void SetImageProcMaxThreads(int32_t value) { fImageProcMaxThreads = value <= 0 ? 1 : value; }

private:
    int32_t fImageProcMaxThreads = 4;
    QV_IE_SETTING(int32_t, ImageProcThreadsMinSize, 65536)
    QV_IE_SETTING(bool, DICOMKeepMainImageTag, false)
public:
    // iedbDefault while the field holds iedbCustom without a usable background image.
    TIEDialogBackgroundStyle DialogBackgroundStyle() const;
    void SetDialogBackgroundStyle(TIEDialogBackgroundStyle value) { fDialogBackgroundStyle = value; }
    // The custom dialog background, owned; nil until set.
    TBitmap* DialogBackgroundImage() const { return fDialogBackgroundImage.get(); }
    void SetDialogBackgroundImage(std::unique_ptr<TBitmap> image);

private:
    TIEDialogBackgroundStyle fDialogBackgroundStyle = iedbDefault;
    std::unique_ptr<TBitmap> fDialogBackgroundImage;
    QV_IE_SETTING(QString, ProxyAddress, QString())
    QV_IE_SETTING(QString, ProxyUser, QString())
    QV_IE_SETTING(QString, ProxyPassword, QString())
    QV_IE_SETTING(TIECameraRawEngine, CameraRawEngine, iecrDCRaw)
    QV_IE_SETTING(int32_t, MinimumRawEmbeddedJpegHeight, 800)
    QV_IE_SETTING(int32_t, MinimumRawEmbeddedJpegWidth, 800)
    QV_IE_SETTING(int32_t, OpenDialogMaxMultiSelFiles, 1000)
    QV_IE_SETTING(QString, WICFileTypes, QString())
    QV_IE_SETTING(bool, UseEXIFDateTime, false)
    QV_IE_SETTING(int32_t, ThumbnailSize, 250)
    QV_IE_SETTING(TIEShape, DefaultLayerShape, iesEllipse)
    QV_IE_SETTING(QString, DefaultLayerText, QString())
    QV_IE_SETTING(bool, EnableTheming, false)
    QV_IE_SETTING(bool, UTF8EncodeImagingAnnot, true)
    QV_IE_SETTING(int32_t, MeasureDecimalPlaces, 2)
public:
    TIOParamDefaults* IOParamDefaults() const { return fIOParamDefaults.get(); }

private:
    std::unique_ptr<TIOParamDefaults> fIOParamDefaults;
    QV_IE_SETTING(TIEUnits, DefaultMeasureUnit, ieuPixels)
    QV_IE_SETTING(int32_t, LayerCurveQuality, 4)
    QV_IE_SETTING(int32_t, LayerShadowAlphaThreshold, 50)
    QV_IE_SETTING(bool, LayerPropertiesAdvancedTab, false)
    QV_IE_SETTING(QString, DLLLoadingLog, QString())
public:
    TIEHintStyle* HintStyle() const { return fHintStyle.get(); }
    // The settings' DefaultCoresCount, read through the imaging utilities.
    int32_t CoreCount() const;

    QStringList ColorDialogCustomColors;
    // Ctrl+L, Ctrl+E, Ctrl+R, Ctrl+J, Ctrl+C, Ctrl+X, Ctrl+V, Ctrl+F, Ctrl+B, Ctrl+I, Ctrl+U, Ctrl+G
    // as stored shortcut values (Ctrl is 0x4000).
    std::array<uint16_t, 12> MemoShortCuts{};
    TIEMeasureUnits MeasureUnits;

private:
    std::unique_ptr<TIEHintStyle> fHintStyle;
    TMsgLanguage fMsgLanguage = msSystem;
};

#undef QV_IE_SETTING

// The settings instance, made on the first call.
TIEImageEnGlobalSettings* GlobalSettingsInstance();
// Frees the instance; the next request makes a new one with the defaults.
void DestroySingletonInstance();
