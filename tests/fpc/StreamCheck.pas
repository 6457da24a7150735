{ Writes, converts and reads component streams with Free Pascal's own Classes unit, so that the
  program's stream code can be checked against an independent implementation.
  Usage: StreamCheck write <file> | b2t <in> <out> | t2b <in> <out> | dump <binary file> }
program StreamCheck;

{$mode objfpc}{$H+}

uses
  SysUtils, Classes;

type
  TSampleKind = (skSong, skBible, skImage);
  TSampleKinds = set of TSampleKind;

  TSampleItem = class(TCollectionItem)
  private
    FCaption: string;
    FValue: Integer;
  published
    property Caption: string read FCaption write FCaption;
    property Value: Integer read FValue write FValue default 0;
  end;

  TSampleFont = class(TPersistent)
  private
    FName: string;
    FSize: Integer;
  published
    property Name: string read FName write FName;
    property Size: Integer read FSize write FSize default 10;
  end;

  TSample = class(TComponent)
  private
    FFlag: Boolean;
    FVisible: Boolean;
    FCount: Integer;
    FBig: Int64;
    FKind: TSampleKind;
    FKinds: TSampleKinds;
    FTitle: string;
    FWidth: Double;
    FScale: Single;
    FPrecise: Extended;
    FFont: TSampleFont;
    FItems: TCollection;
    FLines: TStringList;
    procedure SetFont(AValue: TSampleFont);
    procedure SetItems(AValue: TCollection);
    procedure SetLines(AValue: TStringList);
  public
    constructor Create(AOwner: TComponent); override;
    destructor Destroy; override;
  published
    property Flag: Boolean read FFlag write FFlag;
    property Visible: Boolean read FVisible write FVisible default True;
    property Count: Integer read FCount write FCount default 0;
    property Big: Int64 read FBig write FBig;
    property Kind: TSampleKind read FKind write FKind default skSong;
    property Kinds: TSampleKinds read FKinds write FKinds default [];
    property Title: string read FTitle write FTitle;
    property Width: Double read FWidth write FWidth;
    property Scale: Single read FScale write FScale;
    property Precise: Extended read FPrecise write FPrecise;
    property Font: TSampleFont read FFont write SetFont;
    property Items: TCollection read FItems write SetItems;
    property Lines: TStringList read FLines write SetLines;
  end;

constructor TSample.Create(AOwner: TComponent);
begin
  inherited Create(AOwner);
  FVisible := True;
  FFont := TSampleFont.Create;
  FFont.Size := 10;
  FItems := TCollection.Create(TSampleItem);
  FLines := TStringList.Create;
end;

destructor TSample.Destroy;
begin
  FFont.Free;
  FItems.Free;
  FLines.Free;
  inherited Destroy;
end;

procedure TSample.SetFont(AValue: TSampleFont);
begin
  FFont.Name := AValue.Name;
  FFont.Size := AValue.Size;
end;

procedure TSample.SetItems(AValue: TCollection);
begin
  FItems.Assign(AValue);
end;

procedure TSample.SetLines(AValue: TStringList);
begin
  FLines.Assign(AValue);
end;

procedure WriteSample(const FileName: string);
var
  S: TSample;
  F: TFileStream;
  Item: TSampleItem;
begin
  S := TSample.Create(nil);
  try
    S.Name := 'Sample';
    S.Flag := False;
    S.Visible := False;
    S.Count := 200;
    S.Big := 5000000000;
    S.Kind := skImage;
    S.Kinds := [skSong, skImage];
    S.Title := 'Amazing Grace';
    S.Width := 1.5;
    S.Scale := 0.25;
    S.Precise := 1.3;
    S.Font.Name := 'Arial';
    S.Font.Size := 24;
    Item := S.Items.Add as TSampleItem;
    Item.Caption := 'Verse 1';
    Item.Value := -128;
    Item := S.Items.Add as TSampleItem;
    Item.Caption := 'Chorus';
    Item.Value := 40000;
    S.Lines.Add('first line');
    S.Lines.Add('second');
    F := TFileStream.Create(FileName, fmCreate);
    try
      F.WriteComponent(S);
    finally
      F.Free;
    end;
  finally
    S.Free;
  end;
end;

procedure Convert(const InName, OutName: string; ToText: Boolean);
var
  InStream, OutStream: TFileStream;
begin
  InStream := TFileStream.Create(InName, fmOpenRead);
  try
    OutStream := TFileStream.Create(OutName, fmCreate);
    try
      if ToText then
        ObjectBinaryToText(InStream, OutStream)
      else
        ObjectTextToBinary(InStream, OutStream);
    finally
      OutStream.Free;
    end;
  finally
    InStream.Free;
  end;
end;

{ Reads a binary stream into a TSample and prints its values, one per line. }
procedure Dump(const FileName: string);
var
  S: TSample;
  F: TFileStream;
  I: Integer;
begin
  RegisterClass(TSample);
  S := TSample.Create(nil);
  try
    F := TFileStream.Create(FileName, fmOpenRead);
    try
      F.ReadComponent(S);
    finally
      F.Free;
    end;
    WriteLn('Flag=', S.Flag);
    WriteLn('Visible=', S.Visible);
    WriteLn('Count=', S.Count);
    WriteLn('Big=', S.Big);
    WriteLn('Kind=', Ord(S.Kind));
    WriteLn('Kinds=', Integer(S.Kinds));
    WriteLn('Title=', S.Title);
    WriteLn('Width=', S.Width:0:6);
    WriteLn('Scale=', S.Scale:0:6);
    WriteLn('Precise=', S.Precise:0:6);
    WriteLn('Font.Name=', S.Font.Name);
    WriteLn('Font.Size=', S.Font.Size);
    for I := 0 to S.Items.Count - 1 do
      WriteLn('Item=', TSampleItem(S.Items.Items[I]).Caption, ',', TSampleItem(S.Items.Items[I]).Value);
    for I := 0 to S.Lines.Count - 1 do
      WriteLn('Line=', S.Lines[I]);
  finally
    S.Free;
  end;
end;

begin
  if (ParamCount = 2) and (ParamStr(1) = 'write') then
    WriteSample(ParamStr(2))
  else if (ParamCount = 3) and (ParamStr(1) = 'b2t') then
    Convert(ParamStr(2), ParamStr(3), True)
  else if (ParamCount = 3) and (ParamStr(1) = 't2b') then
    Convert(ParamStr(2), ParamStr(3), False)
  else if (ParamCount = 2) and (ParamStr(1) = 'dump') then
    Dump(ParamStr(2))
  else
  begin
    WriteLn('usage: StreamCheck write <file> | b2t <in> <out> | t2b <in> <out> | dump <file>');
    Halt(2);
  end;
end.
