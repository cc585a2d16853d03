#!/usr/bin/env python3
"""Writes the theme texts under resources/res/RCDATA/ in the text form of component
data: Windows-1252, CR LF line ends, no terminating zero byte, one property per line
in the order the theme class publishes them."""
import pathlib

OUT = pathlib.Path(__file__).resolve().parent.parent / "res" / "RCDATA"

BORDER_NAMES = ["Top", "Left", "Bottom", "Right"]


def font(prefix, color, height, style):
    return [
        (f"{prefix}.Charset", "DEFAULT_CHARSET"),
        (f"{prefix}.Color", color),
        (f"{prefix}.Height", str(height)),
        (f"{prefix}.Name", "'Tahoma'"),
        (f"{prefix}.Style", style),
    ]


def borders(group, colors):
    return [(f"{group}{side}BorderColor", c) for side, c in zip(BORDER_NAMES, colors)]


def button_style(s):
    rows = [("Cursor", "crHandPoint")]
    rows += font("Font", s["font_color"], -11, s["font_style"])
    for flag in ["DrawBorders", "ShiftOnClick", "DrawDormantDownBorders", "DrawDormantUpBorders",
                 "UseCustomBorderColors", "DrawDisabledBorders"]:
        rows.append((flag, "False"))
    rows.append(("ButtonBackgroundColor", s["background"]))
    rows += borders("Enabled", s["enabled"])
    rows += borders("Disabled", ["clGrayText"] * 4)
    rows += [
        ("ButtonDownColor", s["down"]),
        ("ButtonDownTextColor", s["down_text"]),
        ("ButtonDownDisabledForeTextColor", s["down_disabled_fore"]),
        ("ButtonDownDisabledBackTextColor", s["down_disabled_back"]),
        ("ButtonUpColor", s["up"]),
        ("ButtonHotColor", s["hot"]),
    ]
    rows += borders("DormantDown", s["dormant_down"])
    rows += borders("DormantUp", s["dormant_up"])
    rows += borders("EnabledDown", s["enabled_down"])
    rows += [
        ("HideDropDownMarker", "False"),
        ("DropDownMarkerOffset", "7"),
        ("SeparatorLeftColor", "8409612"),
        ("SeparatorRightColor", "12950882"),
        ("Transparent", "True"),
        ("DrawBordersOnTransparent", "False"),
        ("DrawButtonHotColorOnTransparent", "False"),
    ]
    return [("ButtonStyle." + k, v) for k, v in rows]


def theme(name, cls, style, t):
    rows = button_style(style)
    rows += [
        ("BackgroundColor", t["background"]),
        ("BackgroundColor2", t["background2"]),
        ("DrawBackgroundGradient", t["gradient"]),
        ("BackgroundGradientStyle", "gsVertical"),
        ("BackgroundGradientOffset", str(t["offset"])),
        ("BackgroundReflectiveGradientOffsetType", "otInner"),
    ]
    for band in ["BottomMarginBottomBorderColor", "BottomMarginColor", "BottomMarginTopBorderColor",
                 "TopMarginBottomBorderColor", "TopMarginColor", "TopMarginTopBorderColor"]:
        rows.append((band, "clWhite"))
    rows += font("TextBlurbFont", t["text_color"], -16, "[fsBold]")
    rows += font("CaptionFont", t["text_color"], -11, "[fsBold]")
    for key in ["Left", "Top"]:
        if t.get(key):
            rows.append((key, str(t[key])))
    lines = [f"object {name}: {cls}"] + [f"  {k} = {v}" for k, v in rows] + ["end"]
    return "\r\n".join(lines) + "\r\n"


HEADER_STYLE = dict(
    font_color="7368816", font_style="[fsBold]", background="11041371",
    enabled=["13876397", "13876397", "12360323", "8409612"],
    down="11239009", down_text="4408131", down_disabled_fore="6513507", down_disabled_back="12369084",
    up="12030327", hot="11305058",
    dormant_down=["12360323", "12360323", "9332300", "6637878"],
    dormant_up=["13876397", "13876397", "12360323", "8409612"],
    enabled_down=["12360323", "12360323", "9332300", "6637878"],
)

FOOTER_STYLE = dict(
    font_color="clBlack", font_style="[]", background="8872263",
    enabled=["10380560"] * 4,
    down="8872263", down_text="10571799", down_disabled_fore="11907757", down_disabled_back="16053492",
    up="11041371", hot="12030327",
    dormant_down=["10380560"] * 4, dormant_up=["10380560"] * 4, enabled_down=["10380560"] * 4,
)

TEXTS = {
    "WIZARD_HEADER_THEME": theme("ipthmHeader", "TvexaImagePanelTheme", HEADER_STYLE, dict(
        background="clWhite", background2="clWhite", gradient="False", offset=0,
        text_color="12284478", Left=202)),
    "WIZARD_FOOTER_THEME": theme("ipthmFooter", "TvexaImagePanelTheme", FOOTER_STYLE, dict(
        background="15395562", background2="clWhite", gradient="True", offset=-3,
        text_color="10571799", Left=154, Top=446)),
    # A toolbar look for the same panels; the two differ only in their background.
    "WIZARD_TOOLBAR_THEME": theme("ipthmToolbar", "TvexaImagePanelTheme", HEADER_STYLE, dict(
        background="15395562", background2="14211288", gradient="True", offset=0,
        text_color="12284478")),
    "WIZARD_TOOLBAR_THEME_NOTABS": theme("ipthmToolbar", "TvexaImagePanelTheme", HEADER_STYLE, dict(
        background="clWhite", background2="15395562", gradient="True", offset=0,
        text_color="12284478")),
}

# A status bar theme of a class this program does not contain.
STATUS = "\r\n".join([
    "object ipthmStatus: TvexaStatusPanelTheme",
    "  BackgroundColor = 15395562",
    "  BorderColor = 10380560",
    "  TextFont.Charset = DEFAULT_CHARSET",
    "  TextFont.Color = 10571799",
    "  TextFont.Height = -11",
    "  TextFont.Name = 'Tahoma'",
    "  TextFont.Style = []",
    "  PanelSpacing = 2",
    "end",
]) + "\r\n"


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    for name, text in TEXTS.items():
        (OUT / name).write_bytes(text.encode("cp1252"))
    (OUT / "WIZARD_STATUS_THEME").write_bytes(STATUS.encode("cp1252"))


if __name__ == "__main__":
    main()
