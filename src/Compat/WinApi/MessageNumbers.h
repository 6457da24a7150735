// The one table of message numbers of the layer: the Win32 window messages (WM_), the control
// messages of the control core (CM_, from 0xB000), the notifications reflected to controls (CN_,
// WM_ + 0xBC00), and the flag values that travel inside those messages (MK_, DLGC_, BN_, SIF_,
// SB_). Plain numbers only: any layer may include it. The Win32 values are Win32's; MK_COMMAND and
// the MK_ bits above it are the layer's own (Win32 gives 0x20 and 0x40 to the extra buttons).
#pragma once

#include <cstdint>

// Window messages
constexpr uint32_t WM_NULL = 0x0000;
constexpr uint32_t WM_CREATE = 0x0001;
constexpr uint32_t WM_DESTROY = 0x0002;
constexpr uint32_t WM_MOVE = 0x0003;
constexpr uint32_t WM_SIZE = 0x0005;
constexpr uint32_t WM_ACTIVATE = 0x0006;
constexpr uint32_t WM_SETFOCUS = 0x0007;
constexpr uint32_t WM_KILLFOCUS = 0x0008;
constexpr uint32_t WM_ENABLE = 0x000A;
constexpr uint32_t WM_SETREDRAW = 0x000B;
constexpr uint32_t WM_SETTEXT = 0x000C;
constexpr uint32_t WM_GETTEXT = 0x000D;
constexpr uint32_t WM_GETTEXTLENGTH = 0x000E;
constexpr uint32_t WM_PAINT = 0x000F;
constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_QUIT = 0x0012;
constexpr uint32_t WM_ERASEBKGND = 0x0014;
constexpr uint32_t WM_SYSCOLORCHANGE = 0x0015;
constexpr uint32_t WM_SHOWWINDOW = 0x0018;
constexpr uint32_t WM_SETTINGCHANGE = 0x001A;
constexpr uint32_t WM_CANCELMODE = 0x001F;
constexpr uint32_t WM_SETCURSOR = 0x0020;
constexpr uint32_t WM_MOUSEACTIVATE = 0x0021;
constexpr uint32_t WM_DRAWITEM = 0x002B;
constexpr uint32_t WM_MEASUREITEM = 0x002C;
constexpr uint32_t WM_DELETEITEM = 0x002D;
constexpr uint32_t WM_SETFONT = 0x0030;
constexpr uint32_t WM_GETFONT = 0x0031;
constexpr uint32_t WM_WINDOWPOSCHANGING = 0x0046;
constexpr uint32_t WM_WINDOWPOSCHANGED = 0x0047;
constexpr uint32_t WM_NOTIFY = 0x004E;
constexpr uint32_t WM_CONTEXTMENU = 0x007B;
constexpr uint32_t WM_NCCREATE = 0x0081;
constexpr uint32_t WM_NCDESTROY = 0x0082;
constexpr uint32_t WM_NCCALCSIZE = 0x0083;
constexpr uint32_t WM_NCHITTEST = 0x0084;
constexpr uint32_t WM_NCPAINT = 0x0085;
constexpr uint32_t WM_GETDLGCODE = 0x0087;
constexpr uint32_t WM_NCMOUSEMOVE = 0x00A0;
constexpr uint32_t WM_KEYFIRST = 0x0100;
constexpr uint32_t WM_KEYDOWN = 0x0100;
constexpr uint32_t WM_KEYUP = 0x0101;
constexpr uint32_t WM_CHAR = 0x0102;
constexpr uint32_t WM_DEADCHAR = 0x0103;
constexpr uint32_t WM_SYSKEYDOWN = 0x0104;
constexpr uint32_t WM_SYSKEYUP = 0x0105;
constexpr uint32_t WM_SYSCHAR = 0x0106;
constexpr uint32_t WM_SYSDEADCHAR = 0x0107;
constexpr uint32_t WM_COMMAND = 0x0111;
constexpr uint32_t WM_SYSCOMMAND = 0x0112;
constexpr uint32_t WM_TIMER = 0x0113;
constexpr uint32_t WM_HSCROLL = 0x0114;
constexpr uint32_t WM_VSCROLL = 0x0115;
constexpr uint32_t WM_MOUSEFIRST = 0x0200;
constexpr uint32_t WM_MOUSEMOVE = 0x0200;
constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr uint32_t WM_LBUTTONUP = 0x0202;
constexpr uint32_t WM_LBUTTONDBLCLK = 0x0203;
constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
constexpr uint32_t WM_RBUTTONUP = 0x0205;
constexpr uint32_t WM_RBUTTONDBLCLK = 0x0206;
constexpr uint32_t WM_MBUTTONDOWN = 0x0207;
constexpr uint32_t WM_MBUTTONUP = 0x0208;
constexpr uint32_t WM_MBUTTONDBLCLK = 0x0209;
constexpr uint32_t WM_MOUSEWHEEL = 0x020A;
constexpr uint32_t WM_MOUSEHWHEEL = 0x020E;
constexpr uint32_t WM_ENTERMENULOOP = 0x0211;
constexpr uint32_t WM_EXITMENULOOP = 0x0212;
constexpr uint32_t WM_CAPTURECHANGED = 0x0215;
constexpr uint32_t WM_DROPFILES = 0x0233;
constexpr uint32_t WM_MOUSEHOVER = 0x02A1;
constexpr uint32_t WM_MOUSELEAVE = 0x02A3;
constexpr uint32_t WM_CUT = 0x0300;
constexpr uint32_t WM_COPY = 0x0301;
constexpr uint32_t WM_PASTE = 0x0302;
constexpr uint32_t WM_CLEAR = 0x0303;
constexpr uint32_t WM_UNDO = 0x0304;
constexpr uint32_t WM_PRINT = 0x0317;
constexpr uint32_t WM_PRINTCLIENT = 0x0318;
constexpr uint32_t WM_USER = 0x0400;
constexpr uint32_t WM_APP = 0x8000;

// Control messages of the control core
constexpr uint32_t CM_BASE = 0xB000;
constexpr uint32_t CM_ACTIVATE = CM_BASE + 0x00;
constexpr uint32_t CM_DEACTIVATE = CM_BASE + 0x01;
constexpr uint32_t CM_CANCELMODE = CM_BASE + 0x04;
constexpr uint32_t CM_DIALOGKEY = CM_BASE + 0x05;
constexpr uint32_t CM_DIALOGCHAR = CM_BASE + 0x06;
constexpr uint32_t CM_FOCUSCHANGED = CM_BASE + 0x07;
constexpr uint32_t CM_PARENTFONTCHANGED = CM_BASE + 0x08;
constexpr uint32_t CM_PARENTCOLORCHANGED = CM_BASE + 0x09;
constexpr uint32_t CM_VISIBLECHANGED = CM_BASE + 0x0B;
constexpr uint32_t CM_ENABLEDCHANGED = CM_BASE + 0x0C;
constexpr uint32_t CM_COLORCHANGED = CM_BASE + 0x0D;
constexpr uint32_t CM_FONTCHANGED = CM_BASE + 0x0E;
constexpr uint32_t CM_CTL3DCHANGED = CM_BASE + 0x10;
constexpr uint32_t CM_PARENTCTL3DCHANGED = CM_BASE + 0x11;
constexpr uint32_t CM_TEXTCHANGED = CM_BASE + 0x12;
constexpr uint32_t CM_MOUSEENTER = CM_BASE + 0x13;
constexpr uint32_t CM_MOUSELEAVE = CM_BASE + 0x14;
constexpr uint32_t CM_MENUCHANGED = CM_BASE + 0x15;
constexpr uint32_t CM_APPKEYDOWN = CM_BASE + 0x16;
constexpr uint32_t CM_APPSYSCOMMAND = CM_BASE + 0x17;
constexpr uint32_t CM_BUTTONPRESSED = CM_BASE + 0x18;
constexpr uint32_t CM_SHOWINGCHANGED = CM_BASE + 0x19;
constexpr uint32_t CM_EXIT = CM_BASE + 0x1B;            // a control loses the focus
constexpr uint32_t CM_WANTSPECIALKEY = CM_BASE + 0x1E;  // asked before Tab or arrow navigation
constexpr uint32_t CM_SHOWHINTCHANGED = CM_BASE + 0x22;
constexpr uint32_t CM_PARENTSHOWHINTCHANGED = CM_BASE + 0x23;
constexpr uint32_t CM_SYSCOLORCHANGE = CM_BASE + 0x24;
constexpr uint32_t CM_DRAG = CM_BASE + 0x2F;
constexpr uint32_t CM_ISTOOLCONTROL = CM_BASE + 0x32;
constexpr uint32_t CM_RECREATEWND = CM_BASE + 0x33;
constexpr uint32_t CM_SYSFONTCHANGED = CM_BASE + 0x35;
constexpr uint32_t CM_CONTROLCHANGE = CM_BASE + 0x36;
constexpr uint32_t CM_CHANGED = CM_BASE + 0x37;
constexpr uint32_t CM_BORDERCHANGED = CM_BASE + 0x3B;
constexpr uint32_t CM_BIDIMODECHANGED = CM_BASE + 0x3C;
constexpr uint32_t CM_PARENTBIDIMODECHANGED = CM_BASE + 0x3D;
constexpr uint32_t CM_ALLCHILDRENFLIPPED = CM_BASE + 0x3E;
constexpr uint32_t CM_ACTIONUPDATE = CM_BASE + 0x3F;
constexpr uint32_t CM_ACTIONEXECUTE = CM_BASE + 0x40;
constexpr uint32_t CM_MOUSEWHEEL = CM_BASE + 0x43;
constexpr uint32_t CM_ISSHORTCUT = CM_BASE + 0x44;
constexpr uint32_t CM_DOUBLEBUFFEREDCHANGED = CM_BASE + 0x4F;
constexpr uint32_t CM_PARENTDOUBLEBUFFEREDCHANGED = CM_BASE + 0x50;
constexpr uint32_t CM_STYLECHANGED = CM_BASE + 0x51;    // a window style changed
constexpr uint32_t CM_GESTUREMANAGERCHANGED = CM_BASE + 0x54;
constexpr uint32_t CM_PARENTTABLETOPTIONSCHANGED = CM_BASE + 0x58;
constexpr uint32_t CM_ANCESTORVISIBLECHANGED = CM_BASE + 0x5B;

// Notifications reflected back to the control that caused them
constexpr uint32_t CN_BASE = 0xBC00;
constexpr uint32_t CN_DRAWITEM = CN_BASE + WM_DRAWITEM;
constexpr uint32_t CN_MEASUREITEM = CN_BASE + WM_MEASUREITEM;
constexpr uint32_t CN_COMMAND = CN_BASE + WM_COMMAND;
constexpr uint32_t CN_HSCROLL = CN_BASE + WM_HSCROLL;
constexpr uint32_t CN_VSCROLL = CN_BASE + WM_VSCROLL;

// Set-scroll-info and get-scroll-info of the emulated window scroll bars
constexpr uint32_t SBM_SETSCROLLINFO = 0x00E9;
constexpr uint32_t SBM_GETSCROLLINFO = 0x00EA;

// Button and mouse-key state in mouse messages (Keys)
constexpr uint32_t MK_LBUTTON = 0x0001;
constexpr uint32_t MK_RBUTTON = 0x0002;
constexpr uint32_t MK_SHIFT = 0x0004;
constexpr uint32_t MK_CONTROL = 0x0008;
constexpr uint32_t MK_MBUTTON = 0x0010;
constexpr uint32_t MK_COMMAND = 0x0020;    // the layer's own: the Command (Super) key
constexpr uint32_t MK_ALT = 0x0040;        // the layer's own
constexpr uint32_t MK_DOUBLE = 0x0200;     // the layer's own: the second press of a double click
constexpr uint32_t MK_HORIZONTAL = 0x0400; // the layer's own

// Answers to WM_GETDLGCODE
constexpr uint32_t DLGC_WANTARROWS = 0x0001;
constexpr uint32_t DLGC_WANTTAB = 0x0002;
constexpr uint32_t DLGC_WANTALLKEYS = 0x0004;
constexpr uint32_t DLGC_WANTMESSAGE = 0x0004;
constexpr uint32_t DLGC_HASSETSEL = 0x0008;
constexpr uint32_t DLGC_DEFPUSHBUTTON = 0x0010;
constexpr uint32_t DLGC_UNDEFPUSHBUTTON = 0x0020;
constexpr uint32_t DLGC_RADIOBUTTON = 0x0040;
constexpr uint32_t DLGC_WANTCHARS = 0x0080;
constexpr uint32_t DLGC_STATIC = 0x0100;
constexpr uint32_t DLGC_BUTTON = 0x2000;

// Button notification codes (high word of WM_COMMAND / CN_COMMAND's WParam)
constexpr uint32_t BN_CLICKED = 0;
constexpr uint32_t BN_PAINT = 1;
constexpr uint32_t BN_HILITE = 2;
constexpr uint32_t BN_UNHILITE = 3;
constexpr uint32_t BN_DISABLE = 4;
constexpr uint32_t BN_DOUBLECLICKED = 5;
constexpr uint32_t BN_SETFOCUS = 6;
constexpr uint32_t BN_KILLFOCUS = 7;

// The parts of a scroll-info record, and which scroll bar it addresses
constexpr uint32_t SIF_RANGE = 0x0001;
constexpr uint32_t SIF_PAGE = 0x0002;
constexpr uint32_t SIF_POS = 0x0004;
constexpr uint32_t SIF_DISABLENOSCROLL = 0x0008;
constexpr uint32_t SIF_TRACKPOS = 0x0010;
constexpr uint32_t SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;
constexpr int32_t SB_HORZ = 0;
constexpr int32_t SB_VERT = 1;
constexpr int32_t SB_CTL = 2;
constexpr int32_t SB_BOTH = 3;

// Virtual keys that the key messages and the key state name (letters and digits are their
// capitals' and digits' codes)
constexpr uint16_t VK_LBUTTON = 0x01;
constexpr uint16_t VK_RBUTTON = 0x02;
constexpr uint16_t VK_MBUTTON = 0x04;
constexpr uint16_t VK_BACK = 0x08;
constexpr uint16_t VK_TAB = 0x09;
constexpr uint16_t VK_RETURN = 0x0D;
constexpr uint16_t VK_SHIFT = 0x10;
constexpr uint16_t VK_CONTROL = 0x11;
constexpr uint16_t VK_MENU = 0x12;
constexpr uint16_t VK_ESCAPE = 0x1B;
constexpr uint16_t VK_SPACE = 0x20;
constexpr uint16_t VK_LWIN = 0x5B;
constexpr uint16_t VK_RWIN = 0x5C;
constexpr uint16_t VK_LSHIFT = 0xA0;
constexpr uint16_t VK_RSHIFT = 0xA1;
constexpr uint16_t VK_LCONTROL = 0xA2;
constexpr uint16_t VK_RCONTROL = 0xA3;
constexpr uint16_t VK_LMENU = 0xA4;
constexpr uint16_t VK_RMENU = 0xA5;
constexpr uint16_t VK_OEM_PLUS = 0xBB;
constexpr uint16_t VK_OEM_MINUS = 0xBD;
