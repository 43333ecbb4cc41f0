#!/usr/bin/env python3
"""Draws the client's pictures and the driver helper's pictures (our own art).

Run with a Python that has Pillow (Debian: python3-pil) and the font fonts-wqy-microhei:
    /usr/bin/python3 resources/client/make_art.py [file name ...]
The output is checked in; the build never runs this. Same input, same bytes.

Client pictures (resources/client/, index lines under "# Client" in resources/index.txt):

 id   type    size      file                               meaning
 ---  ------  --------  ---------------------------------  -----------------------------------------
 217  ICON    16..64    main/app_icon_217.ico              program icon: windows, tray, task bar,
                                                           switcher (16, 24, 32, 48, 64; also
                        main/app_icon_32.png, _48, _256    32, 48 and 256 copies for a desktop icon)
 279  PNG     810x570   main/shadow_279.png                drop shadow round the main window (which
                                                           sits at 5,3 size 800x560), clear middle
 262  BITMAP  800x560   main/background_262.png            main window background: status card,
                                                           button row, footer band for the labels
 218  JPG     800x240   main/header_218.jpg                header banner under caption and adverts
 244  PNG     114x54    main/logo_244.png                  logo at (14,10), hot area to (128,64)
 300  PNG     29x27     main/menu_300.png                  caption menu button, normal
 301  PNG     29x27     main/menu_hover_301.png            ... hover
 302  PNG     29x27     main/menu_pressed_302.png          ... pressed
 275  PNG     29x27     main/minimise_275.png              caption minimise button, normal
 276  PNG     29x27     main/minimise_hover_276.png        ... hover
 277  PNG     29x27     main/minimise_pressed_277.png      ... pressed
 269  PNG     29x27     main/close_269.png                 caption close button, normal
 270  PNG     29x27     main/close_hover_270.png           ... hover
 271  PNG     29x27     main/close_pressed_271.png         ... pressed
 282  PNG     35x35     main/arrow_left_282.png            advert carousel, previous (drawn at alpha 50)
 281  PNG     35x35     main/arrow_right_281.png           advert carousel, next
 216  PNG     10x10     main/dot_current_216.png           carousel dot of the advert shown
 215  PNG     10x10     main/dot_other_215.png             carousel dot of another advert
 260  PNG     100x100   main/button_home_260.png           home page button
 280  PNG     100x100   main/button_home_badge_280.png     home button, alternate (health service)
 258  PNG     100x100   main/button_health_258.png         health data page button
 255  PNG     100x100   main/button_assessment_255.png     assessment page button
 259  PNG     100x100   main/button_activity_259.png       activity (contest) page button
 256  PNG     100x100   main/button_settings_256.png       settings button
 257  PNG     100x100   main/button_upload_257.png         manual upload button
 353  ICON    17x17     main/menu_toolbox_353.png          menu: health toolbox (also the check icon)
 296  ICON    17x17     main/menu_driver_296.png           menu: driver helper
 297  ICON    17x17     main/menu_device_info_297.png      menu: device information
 298  ICON    17x17     main/menu_proxy_298.png            menu: proxy server
 299  ICON    17x17     main/menu_help_299.png             menu: help
 343  ICON    17x17     main/menu_feedback_343.png         menu: feedback
 Status pictures, GIF 555x107 at (121,279) of the main window; a percentage box may sit at
 (339..394, 16..41) of the picture and the disconnect button at (260..340, 79..104):
 134  GIF               status/no_device_134.gif           no device: connect one
 197  GIF               status/reading_197.gif             cable or HID device: reading, uploading
 290  GIF               status/bt_reading_290.gif          over the adapter: pedometer linked, reading
 412  GIF               status/bt_scale_reading_412.gif    over the adapter: scale linked, reading
 417  GIF               status/bt_health_reading_417.gif   over the adapter: glucose or blood pressure
 201  GIF               status/not_bound_201.gif           device has no account bound
 291  GIF               status/bt_not_bound_291.gif        the same over the adapter
 294  GIF               status/failed_294.gif              upload (or login, device check) failed
 289  GIF               status/bt_failed_289.gif           the same over the adapter
 172  GIF               status/network_error_172.gif       no network or server time-out
 206  GIF               status/pedometer_done_206.gif      pedometer upload finished
 288  GIF               status/bt_pedometer_done_288.gif   the same over the adapter
 177  GIF               status/blood_done_177.gif          blood pressure (one user) finished
 178  GIF               status/blood2_done_178.gif         blood pressure (two users) finished
 222  GIF               status/glucose_done_222.gif        glucose upload finished
 420  GIF               status/bt_glucose_done_420.gif     the same over the adapter
 416  GIF               status/scale_done_416.gif          scale upload finished
 415  GIF               status/bt_scale_done_415.gif       the same over the adapter
 422  GIF               status/firmware_running_422.gif    firmware update running
 423  GIF               status/firmware_done_423.gif       firmware update finished
 424  GIF               status/firmware_failed_424.gif     firmware update failed
 Dialogs (the code draws the 2-pixel grey frame, labels, buttons and close button):
 151  BITMAP  400x200   dialogs/notice_151.png             notices, questions, two-user choice,
                                                           device info, proxy, firmware offer
 337  BITMAP  400x234   dialogs/select_user3_337.png       user choice with three users
 332  BITMAP  400x268   dialogs/select_user4_332.png       user choice with four users
 366  BITMAP  478x280   dialogs/identify_error_366.png     device not identified (retry)
 359  BITMAP  550x320   dialogs/login_359.png              QR login; QR button at (185,95) 180x180
 358  PNG     180x180   dialogs/qr_expired_358.png         expired QR code: click to refresh
 344  BITMAP  550x320   dialogs/feedback_344.png           feedback; title from (121,28) in the band
 145  BITMAP  550x320   dialogs/settings_145.png           settings window and health toolbox
 153  PNG     48x48     dialogs/check_153.png              notice picture: success
 154  PNG     48x48     dialogs/question_154.png           notice picture: question
 313  BITMAP  28x14     dialogs/user_number1_313.png       user symbol with number 1 .. 4
 314  BITMAP  28x14     dialogs/user_number2_314.png       (registration and scale pages)
 315  BITMAP  28x14     dialogs/user_number3_315.png
 316  BITMAP  28x14     dialogs/user_number4_316.png
 333  PNG     12x12     dialogs/male_333.png               sex choice: male
 334  PNG     12x12     dialogs/female_334.png             sex choice: female
 232  PNG     16x16     dialogs/tab_time_zone_232.png      settings tabs: time zone
 231  PNG     16x16     dialogs/tab_pedometer_231.png      pedometer settings
 233  PNG     16x16     dialogs/tab_binding_233.png        account binding
 234  PNG     16x16     dialogs/tab_prescription_234.png   current prescription
 330  PNG     16x16     dialogs/tab_scale_330.png          scale settings
 235  PNG     16x16     dialogs/tab_update_235.png         software (firmware) update
 307  PNG     16x16     dialogs/tab_my_devices_307.png     my devices
 312  PNG     16x16     dialogs/tab_new_prescription_312.png  new prescription
 360  PNG     16x16     dialogs/tool_standard_weight_360.png  toolbox tabs: standard weight
 361  PNG     16x16     dialogs/tool_bmi_361.png           body-mass index
 362  PNG     16x16     dialogs/tool_sport_362.png         sport calories
 363  PNG     16x16     dialogs/tool_metabolism_363.png    basal metabolism
 364  PNG     16x16     dialogs/tool_energy_364.png        daily energy intake
 365  PNG     16x16     dialogs/tool_nutrients_365.png     daily nutrients
 Made before, in resources/controls/: 155 161 163 167 229 230 242 311 335 336.

Driver helper pictures (resources/driver_aid/, its own index.txt):
 128  ICON    16..64    driver_aid_128.ico                 program icon (16, 24, 32, 48, 64)
 138  BITMAP  400x242   background_138.png                 dialog; shown 400x192, grows to 242
 131  BITMAP  370x116   tips_131.png                       tips laid over the driver folder
 167  BITMAP  19x27     close_167.png                      close button normal  (same pictures as
 163  BITMAP  19x27     close_163.png                      close button pressed  controls/ 167,
 165  BITMAP  19x27     close_165.png                      close button hover    161 and 163)

Updater pictures (resources/updater/, its own index.txt):
 128  ICON    16..64    trelmUpdate.ico                    program icon (16, 24, 32, 48, 64)
"""
import io
import math
import os
import shutil
import struct
import sys

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
RESOURCES = os.path.dirname(HERE)
FONT_FILE = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"

# Colours (the client's colour table and a few of our own).
WHITE = (255, 255, 255)
BLUE = (36, 146, 255)         # theme, shaded buttons
BLUE_BAND = (22, 108, 204)    # title bands: white text stays readable
BLUE_DEEP = (16, 86, 170)
BLUE_LIGHT = (61, 158, 253)
BLUE_PALE = (230, 242, 255)   # tab column
ORANGE = (255, 146, 36)
ORANGE_DEEP = (255, 102, 0)
GREEN = (52, 184, 98)
TEAL = (0, 174, 150)
VIOLET = (122, 104, 230)
SLATE = (82, 112, 150)
RED = (232, 72, 72)
PINK = (240, 96, 150)
TEXT = (51, 51, 51)
TEXT_GREY = (124, 138, 150)
GREY_LINE = (221, 221, 221)
USER_COLOURS = [(36, 146, 255), (0, 204, 102), (255, 146, 36), (200, 80, 160)]  # as controls/


def rgba(c, a=None):
    if len(c) == 4:
        return tuple(c) if a is None else (c[0], c[1], c[2], a)
    return (c[0], c[1], c[2], 255 if a is None else a)


def mix(a, b, t):
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(3))


_fonts = {}


def font(size):
    if size not in _fonts:
        _fonts[size] = ImageFont.truetype(FONT_FILE, size, index=0)
    return _fonts[size]


class Art:
    """An RGBA picture drawn at ss x ss samples a pixel; text is set at the final size."""

    def __init__(self, w, h, bg=(0, 0, 0, 0), ss=4):
        self.w, self.h, self.ss = w, h, ss
        self.im = Image.new("RGBA", (w * ss, h * ss), rgba(bg))
        self.texts = []

    # Masks and paint -----------------------------------------------------------------
    def mask(self, draw):
        m = Image.new("L", self.im.size, 0)
        draw(ImageDraw.Draw(m), self.ss)
        return m

    def paint(self, m, paint, opacity=1.0):
        box = m.getbbox()
        if not box:
            return
        region = m.crop(box)
        if callable(paint):
            src = paint(self).crop(box)
        else:
            src = Image.new("RGBA", region.size, rgba(paint))
        alpha = ImageChops.multiply(src.getchannel("A"), region)
        if opacity != 1.0:
            alpha = alpha.point(lambda v: round(v * opacity))
        src.putalpha(alpha)
        self.im.alpha_composite(src, dest=box[:2])

    def erase(self, m):
        """Clears the picture under the mask (for cut-outs)."""
        a = ImageChops.multiply(self.im.getchannel("A"), ImageChops.invert(m))
        self.im.putalpha(a)

    def shadow(self, m, radius, colour=(0, 0, 0), opacity=0.3, dx=0, dy=0):
        blurred = m.filter(ImageFilter.GaussianBlur(radius * self.ss))
        if dx or dy:
            blurred = ImageChops.offset(blurred, round(dx * self.ss), round(dy * self.ss))
        self.paint(blurred, colour, opacity)

    # Shapes (coordinates in final pixels) ---------------------------------------------
    def _box(self, box, s):
        x0, y0, x1, y1 = box
        return [x0 * s, y0 * s, x1 * s - 1, y1 * s - 1]

    def rect_mask(self, box, r=0):
        def d(dr, s):
            if r:
                dr.rounded_rectangle(self._box(box, s), radius=r * s, fill=255)
            else:
                dr.rectangle(self._box(box, s), fill=255)
        return self.mask(d)

    def rect(self, box, paint, r=0, opacity=1.0):
        self.paint(self.rect_mask(box, r), paint, opacity)

    def circle_mask(self, cx, cy, r):
        return self.mask(lambda dr, s: dr.ellipse(self._box((cx - r, cy - r, cx + r, cy + r), s), fill=255))

    def circle(self, cx, cy, r, paint, opacity=1.0):
        self.paint(self.circle_mask(cx, cy, r), paint, opacity)

    def ring(self, cx, cy, r, width, paint, opacity=1.0):
        m = self.mask(lambda dr, s: dr.ellipse(self._box((cx - r, cy - r, cx + r, cy + r), s),
                                                 outline=255, width=max(1, round(width * s))))
        self.paint(m, paint, opacity)

    def poly_mask(self, pts):
        return self.mask(lambda dr, s: dr.polygon([(x * s, y * s) for x, y in pts], fill=255))

    def poly(self, pts, paint, opacity=1.0):
        self.paint(self.poly_mask(pts), paint, opacity)

    def line_mask(self, pts, width, caps=True):
        def d(dr, s):
            p = [(x * s, y * s) for x, y in pts]
            w = max(1, round(width * s))
            dr.line(p, fill=255, width=w, joint="curve")
            if caps:
                r = width * s / 2
                for x, y in (p[0], p[-1]):
                    dr.ellipse([x - r, y - r, x + r, y + r], fill=255)
        return self.mask(d)

    def line(self, pts, width, paint, caps=True, opacity=1.0):
        self.paint(self.line_mask(pts, width, caps), paint, opacity)

    def arc_mask(self, cx, cy, r, start, end, width, caps=True):
        """Angles in degrees, clockwise from three o'clock."""
        def d(dr, s):
            box = [(cx - r) * s, (cy - r) * s, (cx + r) * s, (cy + r) * s]
            dr.arc(box, start, end, fill=255, width=max(1, round(width * s)))
            if caps:
                rc = width * s / 2
                rm = (r - width / 2) * s
                for a in (start, end):
                    x = cx * s + rm * math.cos(math.radians(a))
                    y = cy * s + rm * math.sin(math.radians(a))
                    dr.ellipse([x - rc, y - rc, x + rc, y + rc], fill=255)
        return self.mask(d)

    def arc(self, cx, cy, r, start, end, width, paint, caps=True, opacity=1.0):
        self.paint(self.arc_mask(cx, cy, r, start, end, width, caps), paint, opacity)

    # Text -------------------------------------------------------------------------------
    def text(self, x, y, s, size, colour, anchor="la", opacity=1.0, stroke=0):
        """stroke: pixels of outline in the text colour (a heavier face)."""
        self.texts.append((x, y, s, size, colour, anchor, opacity, stroke))

    def image(self):
        out = self.im.resize((self.w, self.h), Image.BOX) if self.ss > 1 else self.im.copy()
        for x, y, s, size, colour, anchor, opacity, stroke in self.texts:
            m = Image.new("L", out.size, 0)
            ImageDraw.Draw(m).text((x, y), s, font=font(size), fill=255, anchor=anchor, stroke_width=stroke,
                                   stroke_fill=255)
            box = m.getbbox()
            if not box:
                continue
            src = Image.new("RGBA", (box[2] - box[0], box[3] - box[1]), rgba(colour))
            a = m.crop(box)
            if opacity != 1.0:
                a = a.point(lambda v: round(v * opacity))
            src.putalpha(ImageChops.multiply(src.getchannel("A"), a))
            out.alpha_composite(src, dest=box[:2])
        return out


def vgrad(y0, y1, c0, c1):
    """Vertical gradient paint from colour c0 at y0 to c1 at y1 (final pixels)."""
    def make(art):
        w, h = art.im.size
        col = Image.new("RGBA", (1, h))
        for y in range(h):
            t = min(1.0, max(0.0, (y / art.ss - y0) / max(1e-6, y1 - y0)))
            col.putpixel((0, y), rgba(mix(c0, c1, t)))
        return col.resize((w, h), Image.NEAREST)
    return make


def hgrad(x0, x1, c0, c1):
    def make(art):
        w, h = art.im.size
        row = Image.new("RGBA", (w, 1))
        for x in range(w):
            t = min(1.0, max(0.0, (x / art.ss - x0) / max(1e-6, x1 - x0)))
            row.putpixel((x, 0), rgba(mix(c0, c1, t)))
        return row.resize((w, h), Image.NEAREST)
    return make


# Glyphs: each draws into a box of side `size` centred on (cx, cy) -------------------------

def g_walker(a, cx, cy, size, colour):
    """A walking person; size is the figure's height."""
    u = size / 2.0
    w = 0.2 * u

    def p(x, y):
        return (cx + x * u, cy + y * u)
    a.circle(*p(0.08, -0.8), 0.18 * u, colour)
    a.line([p(0.02, -0.55), p(-0.08, 0.05)], w * 1.25, colour)                   # body
    a.line([p(0.0, -0.46), p(0.22, -0.22), p(0.38, -0.1)], w, colour)           # front arm
    a.line([p(0.0, -0.46), p(-0.24, -0.24), p(-0.32, -0.02)], w, colour)        # back arm
    a.line([p(-0.08, 0.05), p(0.16, 0.42), p(0.32, 0.8)], w * 1.1, colour)      # front leg
    a.line([p(-0.08, 0.05), p(-0.2, 0.45), p(-0.44, 0.76)], w * 1.1, colour)    # back leg


def g_person(a, cx, cy, size, colour):
    """Head and shoulders."""
    u = size / 2.0
    a.circle(cx, cy - 0.38 * u, 0.36 * u, colour)
    m = a.mask(lambda dr, s: dr.pieslice([(cx - 0.78 * u) * s, (cy + 0.08 * u) * s,
                                          (cx + 0.78 * u) * s, (cy + 1.5 * u) * s], 180, 360, fill=255))
    a.paint(m, colour)


def g_bluetooth(a, cx, cy, size, colour, width=None):
    u = size / 2.0
    w = width or 0.16 * u

    def p(x, y):
        return (cx + x * u, cy + y * u)
    a.line([p(-0.5, -0.45), p(0.45, 0.45), p(0.0, 0.9), p(0.0, -0.9), p(0.45, -0.45), p(-0.5, 0.45)],
           w, colour)


def g_check(a, cx, cy, size, colour, width=None):
    u = size / 2.0
    a.line([(cx - 0.55 * u, cy + 0.02 * u), (cx - 0.15 * u, cy + 0.42 * u), (cx + 0.6 * u, cy - 0.4 * u)],
           width or 0.2 * u, colour)


def g_cross(a, cx, cy, size, colour, width=None):
    u = size / 2.0 * 0.5
    w = width or 0.4 * u
    a.line([(cx - u, cy - u), (cx + u, cy + u)], w, colour)
    a.line([(cx - u, cy + u), (cx + u, cy - u)], w, colour)


def g_badge(a, cx, cy, r, fill, mark, ring=WHITE):
    """A small disc with a mark (check, cross, bluetooth, plus) and a white edge."""
    a.circle(cx, cy, r + max(1.0, r * 0.18), ring)
    a.circle(cx, cy, r, fill)
    if mark == "check":
        g_check(a, cx, cy + r * 0.04, r * 1.25, WHITE, width=r * 0.26)
    elif mark == "cross":
        g_cross(a, cx, cy, r * 1.6, WHITE, width=r * 0.26)
    elif mark == "bluetooth":
        g_bluetooth(a, cx, cy, r * 1.2, WHITE, width=r * 0.15)
    elif mark == "plus":
        a.line([(cx - r * 0.5, cy), (cx + r * 0.5, cy)], r * 0.28, WHITE)
        a.line([(cx, cy - r * 0.5), (cx, cy + r * 0.5)], r * 0.28, WHITE)
    elif mark == "question":
        a.text(cx, cy, "?", round(r * 1.5), WHITE, anchor="mm")


def g_pedometer(a, cx, cy, size, colour, face=WHITE):
    """A clip-on step counter with a display showing a footprint."""
    u = size / 2.0
    a.rect((cx - 0.62 * u, cy - 0.85 * u, cx + 0.62 * u, cy + 0.85 * u), colour, r=0.28 * u)
    a.rect((cx - 0.44 * u, cy - 0.62 * u, cx + 0.44 * u, cy + 0.18 * u), face, r=0.1 * u)
    a.circle(cx, cy + 0.52 * u, 0.15 * u, face)
    # A bar chart of the day's steps on the display.
    for i, top in enumerate((-0.14, -0.42, -0.28)):
        x = cx + (i - 1) * 0.26 * u
        a.rect((x - 0.08 * u, cy + top * u, x + 0.08 * u, cy + 0.04 * u), colour)


def g_heart(a, cx, cy, size, colour):
    u = size / 2.0
    r = 0.42 * u
    a.circle(cx - 0.4 * u, cy - 0.3 * u, r, colour)
    a.circle(cx + 0.4 * u, cy - 0.3 * u, r, colour)
    a.poly([(cx - 0.8 * u, cy - 0.16 * u), (cx + 0.8 * u, cy - 0.16 * u), (cx, cy + 0.78 * u)], colour)


def g_pulse_line(a, cx, cy, size, colour, width):
    u = size / 2.0
    a.line([(cx - 0.95 * u, cy), (cx - 0.35 * u, cy), (cx - 0.15 * u, cy - 0.45 * u), (cx + 0.1 * u, cy + 0.45 * u),
            (cx + 0.3 * u, cy), (cx + 0.95 * u, cy)], width, colour)


def g_blood(a, cx, cy, size, colour):
    """Blood pressure: a heart with a pulse line across it."""
    g_heart(a, cx, cy, size, colour)
    g_pulse_line(a, cx, cy - 0.05 * size, size * 0.62, WHITE, size * 0.07)


def g_drop(a, cx, cy, size, colour):
    """Glucose: a drop."""
    u = size / 2.0
    a.circle(cx, cy + 0.25 * u, 0.58 * u, colour)
    a.poly([(cx, cy - 0.92 * u), (cx - 0.54 * u, cy + 0.05 * u), (cx + 0.54 * u, cy + 0.05 * u)], colour)
    a.circle(cx - 0.24 * u, cy + 0.3 * u, 0.11 * u, WHITE, opacity=0.8)


def g_scale(a, cx, cy, size, colour, face=WHITE):
    u = size / 2.0
    a.rect((cx - 0.85 * u, cy - 0.75 * u, cx + 0.85 * u, cy + 0.85 * u), colour, r=0.3 * u)
    a.rect((cx - 0.45 * u, cy - 0.55 * u, cx + 0.45 * u, cy - 0.15 * u), face, r=0.08 * u)
    a.line([(cx - 0.05 * u, cy - 0.22 * u), (cx + 0.18 * u, cy - 0.45 * u)], 0.08 * u, colour)
    a.circle(cx - 0.42 * u, cy + 0.5 * u, 0.1 * u, face)
    a.circle(cx + 0.42 * u, cy + 0.5 * u, 0.1 * u, face)


def g_chip(a, cx, cy, size, colour, face=WHITE):
    u = size / 2.0
    for i in range(3):
        o = (i - 1) * 0.36 * u
        for (x0, y0, x1, y1) in ((cx + o, cy - 0.9 * u, cx + o, cy - 0.6 * u), (cx + o, cy + 0.6 * u, cx + o, cy + 0.9 * u),
                                 (cx - 0.9 * u, cy + o, cx - 0.6 * u, cy + o), (cx + 0.6 * u, cy + o, cx + 0.9 * u, cy + o)):
            a.line([(x0, y0), (x1, y1)], 0.13 * u, colour)
    a.rect((cx - 0.66 * u, cy - 0.66 * u, cx + 0.66 * u, cy + 0.66 * u), colour, r=0.16 * u)
    a.rect((cx - 0.36 * u, cy - 0.36 * u, cx + 0.36 * u, cy + 0.36 * u), face, r=0.08 * u)


def g_arrow_up(a, cx, cy, size, colour, width=None):
    u = size / 2.0
    w = width or 0.2 * u
    a.line([(cx, cy + 0.8 * u), (cx, cy - 0.7 * u)], w, colour)
    a.line([(cx - 0.55 * u, cy - 0.15 * u), (cx, cy - 0.75 * u), (cx + 0.55 * u, cy - 0.15 * u)], w, colour)


def g_plug(a, cx, cy, size, colour):
    """A cable plug pointing up."""
    u = size / 2.0
    a.rect((cx - 0.3 * u, cy - 0.95 * u, cx - 0.14 * u, cy - 0.55 * u), colour, r=0.05 * u)
    a.rect((cx + 0.14 * u, cy - 0.95 * u, cx + 0.3 * u, cy - 0.55 * u), colour, r=0.05 * u)
    a.rect((cx - 0.5 * u, cy - 0.6 * u, cx + 0.5 * u, cy + 0.1 * u), colour, r=0.14 * u)
    a.poly([(cx - 0.5 * u, cy), (cx + 0.5 * u, cy), (cx + 0.16 * u, cy + 0.45 * u), (cx - 0.16 * u, cy + 0.45 * u)], colour)
    a.line([(cx, cy + 0.4 * u), (cx, cy + 1.0 * u)], 0.2 * u, colour, caps=False)


def g_link(a, cx, cy, size, colour, width=None, gap=None):
    """Two chain links: rings round two overlapping capsules on a diagonal; the second one
    is cut free of the first by a thin edge of the gap colour ("clear": transparent)."""
    u = size / 2.0
    w = width or 0.16 * u
    d = 0.7071
    for sgn in (-1, 1):
        mx, my = cx + sgn * 0.3 * u * d, cy - sgn * 0.3 * u * d
        pts = [(mx - 0.3 * u * d, my + 0.3 * u * d), (mx + 0.3 * u * d, my - 0.3 * u * d)]
        if gap and sgn == 1:
            e = max(0.6, w * 0.35)
            edge = ImageChops.subtract(a.line_mask(pts, 0.62 * u + w + 2 * e), a.line_mask(pts, 0.62 * u - w - 2 * e))
            a.erase(edge) if gap == "clear" else a.paint(edge, gap)
        a.paint(ImageChops.subtract(a.line_mask(pts, 0.62 * u + w), a.line_mask(pts, 0.62 * u - w)), colour)


def g_gear(a, cx, cy, size, colour, hole=WHITE):
    u = size / 2.0
    pts = []
    teeth = 8
    for i in range(teeth * 4):
        ang = 2 * math.pi * i / (teeth * 4)
        r = 0.92 * u if (i % 4) in (0, 1) else 0.68 * u
        pts.append((cx + r * math.cos(ang + math.pi / (teeth * 4)), cy + r * math.sin(ang + math.pi / (teeth * 4))))
    a.poly(pts, colour)
    a.circle(cx, cy, 0.72 * u, colour)
    a.circle(cx, cy, 0.3 * u, hole)


def g_house(a, cx, cy, size, colour, door=None):
    u = size / 2.0
    a.poly([(cx, cy - 0.9 * u), (cx + 0.95 * u, cy - 0.05 * u), (cx - 0.95 * u, cy - 0.05 * u)], colour)
    a.rect((cx - 0.68 * u, cy - 0.2 * u, cx + 0.68 * u, cy + 0.85 * u), colour, r=0.06 * u)
    if door:
        a.rect((cx - 0.2 * u, cy + 0.25 * u, cx + 0.2 * u, cy + 0.86 * u), door, r=0.08 * u)


def g_clipboard(a, cx, cy, size, colour, face=WHITE, mark="lines"):
    u = size / 2.0
    a.rect((cx - 0.7 * u, cy - 0.8 * u, cx + 0.7 * u, cy + 0.95 * u), colour, r=0.14 * u)
    a.rect((cx - 0.5 * u, cy - 0.58 * u, cx + 0.5 * u, cy + 0.78 * u), face, r=0.06 * u)
    a.rect((cx - 0.42 * u, cy - 1.0 * u, cx + 0.42 * u, cy - 0.5 * u), colour, r=0.14 * u)
    a.circle(cx, cy - 0.8 * u, 0.1 * u, face)
    if mark == "lines":
        for i in range(3):
            y = cy - 0.25 * u + i * 0.32 * u
            a.line([(cx - 0.3 * u, y), (cx + 0.3 * u, y)], 0.12 * u, colour)
    elif mark == "check":
        g_check(a, cx, cy + 0.12 * u, 0.9 * u, colour, width=0.16 * u)


def g_trophy(a, cx, cy, size, colour, hole=WHITE):
    u = size / 2.0
    a.arc(cx - 0.55 * u, cy - 0.38 * u, 0.3 * u, 90, 270, 0.14 * u, colour)
    a.arc(cx + 0.55 * u, cy - 0.38 * u, 0.3 * u, 270, 90, 0.14 * u, colour)
    m = a.mask(lambda dr, s: dr.pieslice([(cx - 0.6 * u) * s, (cy - 1.2 * u) * s, (cx + 0.6 * u) * s,
                                          (cy + 0.15 * u) * s], 0, 180, fill=255))
    a.paint(m, colour)
    a.rect((cx - 0.6 * u, cy - 0.78 * u, cx + 0.6 * u, cy - 0.5 * u), colour)
    a.rect((cx - 0.12 * u, cy + 0.05 * u, cx + 0.12 * u, cy + 0.55 * u), colour)
    a.rect((cx - 0.45 * u, cy + 0.5 * u, cx + 0.45 * u, cy + 0.8 * u), colour, r=0.08 * u)


def g_cloud(a, cx, cy, size, colour):
    u = size / 2.0
    a.circle(cx - 0.45 * u, cy + 0.12 * u, 0.38 * u, colour)
    a.circle(cx + 0.05 * u, cy - 0.18 * u, 0.55 * u, colour)
    a.circle(cx + 0.52 * u, cy + 0.16 * u, 0.36 * u, colour)
    a.rect((cx - 0.45 * u, cy + 0.1 * u, cx + 0.52 * u, cy + 0.52 * u), colour)


def g_clock(a, cx, cy, size, colour, width=None):
    u = size / 2.0
    w = width or 0.16 * u
    a.ring(cx, cy, 0.9 * u, w, colour)
    a.line([(cx, cy - 0.55 * u), (cx, cy), (cx + 0.4 * u, cy + 0.22 * u)], w, colour)


def g_refresh(a, cx, cy, size, colour, width=None):
    u = size / 2.0
    w = width or 0.18 * u
    a.arc(cx, cy, 0.8 * u, 300, 210, w, colour)
    # Arrow head at the open end (300 degrees).
    r = 0.8 * u - w / 2
    x = cx + r * math.cos(math.radians(300))
    y = cy + r * math.sin(math.radians(300))
    a.poly([(x + 0.42 * u, y - 0.02 * u), (x - 0.1 * u, y - 0.36 * u), (x - 0.05 * u, y + 0.3 * u)], colour)


def g_globe(a, cx, cy, size, colour, width=None):
    u = size / 2.0
    w = width or 0.12 * u
    a.ring(cx, cy, 0.9 * u, w, colour)
    m = a.mask(lambda dr, s: dr.ellipse([(cx - 0.4 * u) * s, (cy - 0.9 * u) * s, (cx + 0.4 * u) * s,
                                         (cy + 0.9 * u) * s], outline=255, width=max(1, round(w * s))))
    a.paint(m, colour)
    a.line([(cx - 0.85 * u, cy), (cx + 0.85 * u, cy)], w, colour, caps=False)
    a.line([(cx, cy - 0.88 * u), (cx, cy + 0.88 * u)], w, colour, caps=False)


def g_bubble(a, cx, cy, size, colour, dots=WHITE):
    u = size / 2.0
    a.rect((cx - 0.92 * u, cy - 0.75 * u, cx + 0.92 * u, cy + 0.5 * u), colour, r=0.3 * u)
    a.poly([(cx - 0.5 * u, cy + 0.4 * u), (cx - 0.1 * u, cy + 0.4 * u), (cx - 0.55 * u, cy + 0.9 * u)], colour)
    for i in (-1, 0, 1):
        a.circle(cx + i * 0.42 * u, cy - 0.12 * u, 0.12 * u, dots)


def g_usb(a, cx, cy, size, colour, width=None):
    """The trident mark of a universal serial bus."""
    u = size / 2.0
    w = width or 0.13 * u
    a.line([(cx, cy + 0.7 * u), (cx, cy - 0.6 * u)], w, colour)
    a.poly([(cx, cy - 0.98 * u), (cx - 0.22 * u, cy - 0.6 * u), (cx + 0.22 * u, cy - 0.6 * u)], colour)
    a.line([(cx, cy + 0.25 * u), (cx - 0.5 * u, cy - 0.05 * u), (cx - 0.5 * u, cy - 0.3 * u)], w, colour)
    a.circle(cx - 0.5 * u, cy - 0.36 * u, 0.14 * u, colour)
    a.line([(cx, cy + 0.05 * u), (cx + 0.5 * u, cy - 0.2 * u), (cx + 0.5 * u, cy - 0.42 * u)], w, colour)
    a.rect((cx + 0.36 * u, cy - 0.62 * u, cx + 0.64 * u, cy - 0.36 * u), colour)
    a.circle(cx, cy + 0.75 * u, 0.2 * u, colour)


def g_case(a, cx, cy, size, colour, mark=WHITE):
    """A first-aid case (the health toolbox)."""
    u = size / 2.0
    m = a.mask(lambda dr, s: dr.rounded_rectangle([(cx - 0.35 * u) * s, (cy - 0.85 * u) * s, (cx + 0.35 * u) * s,
                                                   (cy - 0.35 * u) * s], radius=0.12 * u * s, outline=255,
                                                  width=max(1, round(0.14 * u * s))))
    a.paint(m, colour)
    a.rect((cx - 0.95 * u, cy - 0.52 * u, cx + 0.95 * u, cy + 0.82 * u), colour, r=0.2 * u)
    a.line([(cx - 0.36 * u, cy + 0.15 * u), (cx + 0.36 * u, cy + 0.15 * u)], 0.2 * u, mark, caps=False)
    a.line([(cx, cy - 0.21 * u), (cx, cy + 0.51 * u)], 0.2 * u, mark, caps=False)


def g_flame(a, cx, cy, size, colour, inner=None):
    u = size / 2.0
    a.circle(cx, cy + 0.32 * u, 0.56 * u, colour)
    a.poly([(cx + 0.05 * u, cy - 0.95 * u), (cx + 0.56 * u, cy + 0.22 * u), (cx - 0.56 * u, cy + 0.22 * u)], colour)
    a.poly([(cx - 0.45 * u, cy - 0.45 * u), (cx - 0.1 * u, cy + 0.1 * u), (cx - 0.56 * u, cy + 0.25 * u)], colour)
    if inner:
        a.circle(cx, cy + 0.45 * u, 0.26 * u, inner)
        a.poly([(cx, cy - 0.15 * u), (cx + 0.26 * u, cy + 0.4 * u), (cx - 0.26 * u, cy + 0.4 * u)], inner)


def g_kettlebell(a, cx, cy, size, colour, hole=WHITE):
    u = size / 2.0
    m = a.mask(lambda dr, s: dr.ellipse([(cx - 0.45 * u) * s, (cy - 0.95 * u) * s, (cx + 0.45 * u) * s,
                                         (cy - 0.05 * u) * s], outline=255, width=max(1, round(0.17 * u * s))))
    a.paint(m, colour)
    a.circle(cx, cy + 0.3 * u, 0.62 * u, colour)
    a.rect((cx - 0.5 * u, cy + 0.7 * u, cx + 0.5 * u, cy + 0.92 * u), colour, r=0.1 * u)


def g_ruler_person(a, cx, cy, size, colour):
    u = size / 2.0
    g_person(a, cx - 0.3 * u, cy + 0.05 * u, 1.2 * u, colour)
    a.rect((cx + 0.5 * u, cy - 0.95 * u, cx + 0.85 * u, cy + 0.95 * u), colour, r=0.06 * u)
    for i in range(4):
        y = cy - 0.65 * u + i * 0.45 * u
        a.line([(cx + 0.5 * u, y), (cx + 0.68 * u, y)], 0.1 * u, WHITE, caps=False)


def g_cutlery(a, cx, cy, size, colour):
    u = size / 2.0
    w = 0.16 * u
    # Fork.
    for dx in (-0.78, -0.52, -0.26):
        a.line([(cx + dx * u, cy - 0.9 * u), (cx + dx * u, cy - 0.35 * u)], w * 0.8, colour)
    a.line([(cx - 0.78 * u, cy - 0.35 * u), (cx - 0.26 * u, cy - 0.35 * u)], w, colour)
    a.line([(cx - 0.52 * u, cy - 0.35 * u), (cx - 0.52 * u, cy + 0.92 * u)], w * 1.3, colour)
    # Knife.
    a.poly([(cx + 0.3 * u, cy - 0.92 * u), (cx + 0.7 * u, cy - 0.5 * u), (cx + 0.62 * u, cy + 0.05 * u),
            (cx + 0.3 * u, cy + 0.05 * u)], colour)
    a.line([(cx + 0.45 * u, cy), (cx + 0.45 * u, cy + 0.92 * u)], w * 1.3, colour)


def g_pie(a, cx, cy, size, colour, accent):
    u = size / 2.0
    a.circle(cx, cy, 0.88 * u, colour)
    m = a.mask(lambda dr, s: dr.pieslice([(cx - 0.88 * u) * s, (cy - 0.88 * u) * s, (cx + 0.88 * u) * s,
                                          (cy + 0.88 * u) * s], 270, 20, fill=255))
    a.paint(m, accent)
    a.line([(cx, cy), (cx, cy - 0.88 * u)], 0.1 * u, WHITE, caps=False)


def g_document(a, cx, cy, size, colour, face=WHITE, lines=3):
    u = size / 2.0
    a.poly([(cx - 0.7 * u, cy - 0.92 * u), (cx + 0.3 * u, cy - 0.92 * u), (cx + 0.7 * u, cy - 0.52 * u),
            (cx + 0.7 * u, cy + 0.92 * u), (cx - 0.7 * u, cy + 0.92 * u)], colour)
    for i in range(lines):
        y = cy - 0.3 * u + i * 0.38 * u
        a.line([(cx - 0.38 * u, y), (cx + 0.38 * u, y)], 0.13 * u, face)


# Saving ---------------------------------------------------------------------------------

def save_png(img, path):
    img.save(path, "PNG", compress_level=9)


def save_bitmap(img, path):
    """A BITMAP resource: an opaque picture (the store reads PNG by content)."""
    img.convert("RGB").save(path, "PNG", compress_level=9)


def save_ico(images, path):
    """An ICON resource of several sizes: an icon file whose entries are PNG pictures."""
    pngs = []
    for img in images:
        out = io.BytesIO()
        img.save(out, "PNG", compress_level=9)
        pngs.append(out.getvalue())
    head = struct.pack("<HHH", 0, 1, len(images))
    offset = len(head) + 16 * len(images)
    entries = b""
    for img, png in zip(images, pngs):
        side = lambda v: 0 if v >= 256 else v
        entries += struct.pack("<BBBBHHII", side(img.width), side(img.height), 0, 0, 1, 32, len(png), offset)
        offset += len(png)
    with open(path, "wb") as f:
        f.write(head + entries + b"".join(pngs))


def save_jpg(img, path):
    img.convert("RGB").save(path, "JPEG", quality=90, optimize=True, subsampling=0)


def save_gif(frames, path):
    """frames: [(RGB image, milliseconds)]; one palette for all, looping forever."""
    strip = Image.new("RGB", (frames[0][0].width, frames[0][0].height * len(frames)))
    for i, (im, _) in enumerate(frames):
        strip.paste(im.convert("RGB"), (0, i * im.height))
    # The most frequent exact colours, so flat areas (the white above all) keep their colour;
    # edge pixels take the nearest of them.
    counts = sorted(strip.getcolors(strip.width * strip.height), key=lambda c: (-c[0], c[1]))
    colours = [c for _, c in counts[:256]]
    flat = [v for c in colours for v in c]
    index = {}

    def nearest(px):
        if px not in index:
            index[px] = min(range(len(colours)),
                            key=lambda i: sum((px[k] - colours[i][k]) ** 2 for k in range(3)))
        return index[px]

    out = []
    for im, _ in frames:
        p = Image.frombytes("P", im.size, bytes(nearest(px) for px in im.convert("RGB").getdata()))
        p.putpalette(flat)
        out.append(p)
    out[0].save(path, "GIF", save_all=True, append_images=out[1:], duration=[ms for _, ms in frames],
                loop=0, disposal=1)


# Main window ------------------------------------------------------------------------------

def app_icon(size):
    ss = 4 if size >= 48 else 8
    a = Art(size, size, ss=ss)
    k = size / 32.0
    a.rect((1 * k, 1 * k, 31 * k, 31 * k), vgrad(1 * k, 31 * k, (52, 160, 255), BLUE_DEEP), r=7 * k)
    # The path under the walker.
    a.arc(16 * k, 46 * k, 24 * k, 235, 305, 2.6 * k, ORANGE)
    g_walker(a, 16.5 * k, 15 * k, 21 * k, WHITE)
    return a.image()


def shadow_279():
    w, h = 810, 570
    m = Image.new("L", (w, h), 0)
    ImageDraw.Draw(m).rectangle([6, 5, 803, 564], fill=255)
    m = m.filter(ImageFilter.GaussianBlur(2.6))
    m = m.point(lambda v: round(v * 0.6))
    ImageDraw.Draw(m).rectangle([5, 3, 804, 562], fill=0)  # the window covers the middle
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    img.putalpha(m)
    return img


def footer_band(a, y0, w):
    a.rect((0, y0, w, a.h), vgrad(y0, a.h, BLUE_BAND, BLUE_DEEP))
    a.rect((0, y0, w, y0 + 1), (255, 255, 255), opacity=0.25)


def background_262():
    a = Art(800, 560, (241, 246, 252), ss=2)
    a.rect((0, 0, 800, 240), vgrad(0, 240, BLUE_BAND, (120, 190, 245)))  # under the header picture
    card = (96, 262, 704, 402)
    a.shadow(a.rect_mask(card, 10), 5, (30, 80, 140), 0.16, dy=2)
    a.rect(card, WHITE, r=10)
    footer_band(a, 526, 800)
    return a.image()


def hills(a, base, amp, phase, period, colour, w=800, h=240):
    pts = [(0, h)]
    for x in range(0, w + 8, 8):
        y = base + amp * math.sin((x + phase) * 2 * math.pi / period) + amp * 0.4 * math.sin((x + phase * 1.7) * 2 * math.pi / (period * 0.47))
        pts.append((x, y))
    pts.append((w, h))
    a.poly(pts, colour)


def path_through_hills(a):
    """A footpath that narrows as it winds from the front edge up to the walkers."""
    def centre(t):  # a quadratic curve from (470, 244) to (392, 200)
        x0, y0, x1, y1, x2, y2 = 470, 244, 330, 220, 392, 200
        return ((1 - t) ** 2 * x0 + 2 * (1 - t) * t * x1 + t * t * x2, (1 - t) ** 2 * y0 + 2 * (1 - t) * t * y1 + t * t * y2)
    left, right = [], []
    steps = 24
    for i in range(steps + 1):
        t = i / steps
        x, y = centre(t)
        half = 34 * (1 - t) + 5 * t
        left.append((x - half, y))
        right.append((x + half, y))
    a.poly(left + right[::-1], (246, 232, 204))


def tree(a, x, y, s, colour):
    a.rect((x - 0.09 * s, y - 0.2 * s, x + 0.09 * s, y + 0.35 * s), (120, 90, 60))
    a.circle(x, y - 0.45 * s, 0.34 * s, colour)
    a.circle(x - 0.18 * s, y - 0.3 * s, 0.24 * s, colour)
    a.circle(x + 0.2 * s, y - 0.28 * s, 0.22 * s, colour)


def header_218():
    a = Art(800, 240, ss=2)
    a.rect((0, 0, 800, 240), vgrad(0, 190, BLUE_BAND, (150, 205, 250)))
    # Sun with a soft glow.
    glow = a.circle_mask(612, 128, 70)
    a.shadow(glow, 18, (255, 246, 210), 0.55)
    a.circle(612, 128, 34, (255, 236, 170))
    # Clouds.
    for cx, cy, s in ((228, 96, 64), (430, 74, 46), (720, 98, 56), (340, 128, 34)):
        g_cloud(a, cx, cy, s, WHITE)
    # Hills, far to near.
    hills(a, 176, 10, 40, 520, (150, 214, 160))
    hills(a, 192, 12, 300, 430, (104, 190, 120))
    hills(a, 222, 8, 120, 380, (72, 168, 96))
    path_through_hills(a)
    for x, y, s in ((92, 184, 46), (150, 196, 36), (548, 196, 40), (700, 180, 50), (752, 192, 34)):
        tree(a, x, y, s, (46, 140, 80))
    # Two walkers on the path.
    g_walker(a, 384, 194, 34, BLUE_BAND)
    g_walker(a, 408, 199, 30, ORANGE)
    # A light chip behind the login link, so its dark text reads on the sky.
    a.rect((632, 5, 679, 25), WHITE, r=10, opacity=0.92)
    return a.image()


def logo_244():
    a = Art(114, 54, ss=4)
    a.shadow(a.circle_mask(27, 27, 24), 2, (0, 40, 90), 0.35, dy=1)
    a.circle(27, 27, 24, WHITE)
    a.arc(27, 52, 19, 235, 305, 2.6, ORANGE)
    g_walker(a, 28, 25, 34, BLUE)
    # A heartbeat line running on from the badge.
    a.line([(55, 31), (66, 31), (71, 19), (78, 42), (84, 27), (88, 31), (100, 31)], 3.2, WHITE)
    g_heart(a, 106, 30, 12, ORANGE)
    return a.image()


def caption_button(kind, state):
    a = Art(29, 27, ss=8)
    if kind == "close" and state != "normal":
        a.rect((0, 0, 29, 27), (232, 17, 35) if state == "hover" else (176, 28, 28))
    elif state != "normal":
        a.rect((0, 0, 29, 27), WHITE, opacity=0.22 if state == "hover" else 0.38)
    glyph = WHITE
    if state == "normal":  # a faint shadow keeps the glyph clear on light adverts
        shade = Art(29, 27, ss=8)
        draw_caption_glyph(shade, kind, (0, 30, 70), 1)
        a.shadow(shade.im.getchannel("A"), 1.0, (0, 30, 70), 0.45)
    draw_caption_glyph(a, kind, glyph, 0)
    return a.image()


def draw_caption_glyph(a, kind, colour, dy):
    if kind == "menu":
        for y in (9, 13, 17):  # whole pixels: sharp lines
            a.rect((9, y + dy, 20, y + 2 + dy), colour)
    elif kind == "minimise":
        a.rect((9, 13 + dy, 20, 15 + dy), colour)
    else:
        a.line([(10, 9 + dy), (19, 18 + dy)], 1.6, colour, caps=False)
        a.line([(10, 18 + dy), (19, 9 + dy)], 1.6, colour, caps=False)


def carousel_arrow(direction):
    a = Art(35, 35, ss=8)
    a.circle(17.5, 17.5, 17, (0, 0, 0))
    s = 1 if direction == "right" else -1
    a.line([(17.5 - 3 * s, 10.5), (17.5 + 4 * s, 17.5), (17.5 - 3 * s, 24.5)], 3, WHITE)
    return a.image()


def carousel_dot(current):
    a = Art(10, 10, ss=8)
    if current:
        a.circle(5, 5, 5, (0, 0, 0), opacity=0.18)
        a.circle(5, 5, 4, WHITE)
    else:
        a.circle(5, 5, 4, WHITE, opacity=0.5)
    return a.image()


def image_button(colour, glyph, caption, badge=False):
    a = Art(100, 100, ss=4)
    tile = (6, 5, 94, 93)
    a.shadow(a.rect_mask(tile, 16), 2.5, mix(colour, (0, 0, 0), 0.5), 0.35, dy=2)
    a.rect(tile, vgrad(5, 93, mix(colour, WHITE, 0.18), mix(colour, (0, 0, 0), 0.06)), r=16)
    a.rect((6, 5, 94, 40), WHITE, r=16, opacity=0.08)
    glyph(a, 50, 38, 34, colour)
    a.text(50, 76, caption, 15, WHITE, anchor="mm")
    if badge:
        a.circle(82, 17, 9, WHITE)
        a.circle(82, 17, 7, ORANGE_DEEP)
    return a.image()


def _home(a, cx, cy, s, colour):
    g_house(a, cx, cy, s, WHITE, door=colour)


def _health(a, cx, cy, s, colour):
    g_heart(a, cx, cy + 1, s, WHITE)
    g_pulse_line(a, cx, cy - 1, s * 0.64, colour, 2.6)


def _assessment(a, cx, cy, s, colour):
    g_clipboard(a, cx, cy, s, WHITE, face=colour, mark="none")
    g_check(a, cx, cy + 3, s * 0.5, WHITE, width=3.2)


def _activity(a, cx, cy, s, colour):
    g_trophy(a, cx, cy + 1, s, WHITE)


def _settings(a, cx, cy, s, colour):
    g_gear(a, cx, cy, s, WHITE, hole=colour)


def _upload(a, cx, cy, s, colour):
    g_cloud(a, cx, cy, s * 1.05, WHITE)
    g_arrow_up(a, cx, cy + 4, s * 0.48, colour, width=3.4)


MAIN_BUTTONS = {
    "button_home_260.png": (BLUE, _home, "我的首页", False),
    "button_home_badge_280.png": (BLUE, _home, "我的首页", True),
    "button_health_258.png": (TEAL, _health, "健康管理", False),
    "button_assessment_255.png": (VIOLET, _assessment, "咨询评估", False),
    "button_activity_259.png": (ORANGE, _activity, "竞赛活动", False),
    "button_settings_256.png": (SLATE, _settings, "设置", False),
    "button_upload_257.png": (ORANGE_DEEP, _upload, "手动上传", False),
}


def small_icon(size, draw):
    a = Art(size, size, ss=8)
    draw(a, size / 2.0, size / 2.0)
    return a.image()


MENU_ICONS = {  # 17 x 17, theme blue with white marks
    "menu_toolbox_353.png": lambda a, c, d: g_case(a, c, d + 0.3, 15, BLUE),
    "menu_driver_296.png": lambda a, c, d: g_usb(a, c, d, 15.5, BLUE, width=1.5),
    "menu_device_info_297.png": lambda a, c, d: (a.circle(c, d, 7.5, BLUE), a.circle(c, d - 3.4, 1.2, WHITE),
                                                 a.line([(c, d - 0.6), (c, d + 3.8)], 2.0, WHITE)),
    "menu_proxy_298.png": lambda a, c, d: g_globe(a, c, d, 15.5, BLUE, width=1.3),
    "menu_help_299.png": lambda a, c, d: (a.circle(c, d, 7.5, BLUE), a.text(8.5, 8.6, "?", 13, WHITE, anchor="mm")),
    "menu_feedback_343.png": lambda a, c, d: g_bubble(a, c, d + 0.3, 15.5, BLUE),
}


# Status pictures ----------------------------------------------------------------------------
# Icon in a disc on the left, a caption and a line under it from x 168. The caption ends
# before x 315, where the firmware percentage box sits; nothing but the icon reaches below
# y 75, where the disconnect button may lie.

ICON_X, ICON_Y, ICON_R = 100, 53, 40
CAPTION_X = 168


def status_frame(tint, icon, caption, sub, overlay=None):
    a = Art(555, 107, WHITE, ss=3)
    a.circle(ICON_X, ICON_Y, ICON_R, tint)
    icon(a)
    if overlay:
        overlay(a)
    a.text(CAPTION_X, 16, caption, 24, TEXT)
    a.text(CAPTION_X, 54, sub, 15, TEXT_GREY)
    return a.image().convert("RGB")


def bt_badge(a):
    g_badge(a, ICON_X + 29, ICON_Y - 27, 10, BLUE, "bluetooth")


def state_badge(kind, scale=1.0, dx=0.0):
    colours = {"check": GREEN, "cross": RED, "question": ORANGE, "exclaim": ORANGE}

    def draw(a):
        cx, cy, r = ICON_X + 29 + dx, ICON_Y + 27, 12 * scale
        if kind == "exclaim":
            g_badge(a, cx, cy, r, colours[kind], None)
            a.line([(cx, cy - r * 0.5), (cx, cy + r * 0.12)], r * 0.26, WHITE)
            a.circle(cx, cy + r * 0.5, r * 0.15, WHITE)
        else:
            g_badge(a, cx, cy, r, colours[kind], kind)
    return draw


def two_users_badge(a):
    g_badge(a, ICON_X + 29, ICON_Y - 27, 10, ORANGE, None)
    a.text(ICON_X + 29, ICON_Y - 27, "2", 14, WHITE, anchor="mm")


def spinner(step, steps=8):
    def draw(a):
        a.ring(ICON_X, ICON_Y, ICON_R + 9, 4, BLUE_PALE)
        start = step * 360 / steps - 90
        a.arc(ICON_X, ICON_Y, ICON_R + 9, start, start + 100, 4, ORANGE)
    return draw


def pulse(step, steps, colour):
    def draw(a):
        if step < steps:
            t = step / steps
            a.ring(ICON_X, ICON_Y, ICON_R + 2 + 9 * t, 3, colour, opacity=0.7 * (1 - t))
    return draw


def both(*draws):
    def draw(a):
        for d in draws:
            if d:
                d(a)
    return draw


# Icons inside the disc (centre ICON_X, ICON_Y).
def i_pedometer(a):
    g_pedometer(a, ICON_X, ICON_Y, 44, BLUE)


def i_scale(a):
    g_scale(a, ICON_X, ICON_Y + 2, 42, TEAL)


def i_blood(a):
    g_blood(a, ICON_X, ICON_Y + 2, 44, RED)


def i_glucose(a):
    g_drop(a, ICON_X, ICON_Y + 2, 44, RED)


def i_upload(a):
    g_cloud(a, ICON_X, ICON_Y - 2, 50, BLUE)
    g_arrow_up(a, ICON_X, ICON_Y + 2, 24, WHITE, width=4)


def i_plug(a):
    g_plug(a, ICON_X, ICON_Y + 4, 42, BLUE)


def i_link(a):
    g_link(a, ICON_X, ICON_Y, 46, BLUE, width=4, gap=TINT_ORANGE)


def i_chip(a):
    g_chip(a, ICON_X, ICON_Y, 44, BLUE)


def i_failed(a):
    g_cloud(a, ICON_X, ICON_Y - 2, 50, (200, 208, 218))
    g_arrow_up(a, ICON_X, ICON_Y + 2, 24, WHITE, width=4)


TINT_BLUE = BLUE_PALE
TINT_GREEN = (228, 246, 234)
TINT_RED = (252, 234, 234)
TINT_ORANGE = (255, 240, 224)


def working(tint, icon, caption, sub, extra=None):
    return [(status_frame(tint, icon, caption, sub, both(spinner(k), extra)), 90) for k in range(8)]


def waiting(tint, icon, caption, sub, extra=None, colour=BLUE):
    frames = [(status_frame(tint, icon, caption, sub, both(pulse(k, 5, colour), extra)), 140) for k in range(5)]
    frames.append((status_frame(tint, icon, caption, sub, extra), 700))
    return frames


def done(tint, icon, caption, sub, badge, extra=None):
    frames = []
    for scale, ms in ((0.55, 80), (1.2, 80), (1.0, 2400)):
        frames.append((status_frame(tint, icon, caption, sub, both(extra, state_badge(badge, scale))), ms))
    return frames


def failed(tint, icon, caption, sub, extra=None):
    frames = []
    for dx, ms in ((0, 1600), (-3, 70), (3, 70), (-2, 70), (2, 70)):
        frames.append((status_frame(tint, icon, caption, sub, both(extra, state_badge("cross", 1.0, dx))), ms))
    return frames


def wifi_search(caption, sub):
    frames = []
    for k, ms in ((0, 300), (1, 300), (2, 900)):
        def icon(a, k=k):
            a.circle(ICON_X, ICON_Y + 16, 4.5, SLATE)
            for i, r in enumerate((16, 28)):
                if i < k:
                    a.arc(ICON_X, ICON_Y + 16, r + 2.5, 225, 315, 5, SLATE)
        frames.append((status_frame(TINT_ORANGE, icon, caption, sub, state_badge("exclaim")), ms))
    return frames


DONE = "数据上传成功"
READING = "正在读取数据"
NEAR = "，请将设备放在电脑附近"
SEE = "，可点击下方按钮查看"

STATUS = {
    "no_device_134.gif": lambda: waiting(TINT_BLUE, i_plug, "请连接设备", "请用数据线将设备或蓝牙适配器连接到电脑"),
    "reading_197.gif": lambda: working(TINT_BLUE, i_upload, READING, "请勿拔出设备，读取后将自动上传"),
    "bt_reading_290.gif": lambda: working(TINT_BLUE, i_pedometer, READING, "蓝牙计步器已连接" + NEAR, bt_badge),
    "bt_scale_reading_412.gif": lambda: working(TINT_BLUE, i_scale, READING, "蓝牙体重秤已连接" + NEAR, bt_badge),
    "bt_health_reading_417.gif": lambda: working(TINT_BLUE, i_blood, READING, "蓝牙设备已连接" + NEAR, bt_badge),
    "not_bound_201.gif": lambda: waiting(TINT_ORANGE, i_link, "设备尚未绑定账号", "绑定账号后即可上传数据",
                                         state_badge("question"), ORANGE),
    "bt_not_bound_291.gif": lambda: waiting(TINT_ORANGE, i_link, "设备尚未绑定账号", "蓝牙设备绑定账号后即可上传数据",
                                            both(bt_badge, state_badge("question")), ORANGE),
    "failed_294.gif": lambda: failed(TINT_RED, i_failed, "数据上传失败", "请重新连接设备后再试"),
    "bt_failed_289.gif": lambda: failed(TINT_RED, i_failed, "数据上传失败", "请重新连接蓝牙设备后再试", bt_badge),
    "network_error_172.gif": lambda: wifi_search("网络连接异常", "请检查网络连接，稍后重试"),
    "pedometer_done_206.gif": lambda: done(TINT_GREEN, i_pedometer, DONE, "计步器数据已上传" + SEE, "check"),
    "bt_pedometer_done_288.gif": lambda: done(TINT_GREEN, i_pedometer, DONE, "蓝牙计步器数据已上传" + SEE, "check",
                                              bt_badge),
    "blood_done_177.gif": lambda: done(TINT_GREEN, i_blood, DONE, "血压数据已上传" + SEE, "check"),
    "blood2_done_178.gif": lambda: done(TINT_GREEN, i_blood, DONE, "两位用户的血压数据均已上传" + SEE, "check",
                                        two_users_badge),
    "glucose_done_222.gif": lambda: done(TINT_GREEN, i_glucose, DONE, "血糖数据已上传" + SEE, "check"),
    "bt_glucose_done_420.gif": lambda: done(TINT_GREEN, i_glucose, DONE, "蓝牙血糖仪数据已上传" + SEE, "check", bt_badge),
    "scale_done_416.gif": lambda: done(TINT_GREEN, i_scale, DONE, "体重数据已上传" + SEE, "check"),
    "bt_scale_done_415.gif": lambda: done(TINT_GREEN, i_scale, DONE, "蓝牙体重秤数据已上传" + SEE, "check", bt_badge),
    "firmware_running_422.gif": lambda: working(TINT_BLUE, i_chip, "正在更新固件", "请勿拔出设备或关闭程序"),
    "firmware_done_423.gif": lambda: done(TINT_GREEN, i_chip, "固件更新成功", "新固件已写入设备", "check"),
    "firmware_failed_424.gif": lambda: failed(TINT_RED, i_chip, "固件更新失败", "请重新连接设备后再试一次"),
}


# Dialogs --------------------------------------------------------------------------------------
# A blue title tab on the left of a thin rule; the right end stays white, where the close
# button (a white picture) sits. The code draws the grey frame round the edges.

def dialog(w, h, band, tab, ss=2):
    a = Art(w, h, WHITE, ss=ss)
    slope = band * 0.6
    a.poly([(0, 0), (tab, 0), (tab + slope, band), (0, band)], hgrad(0, tab + slope, BLUE_BAND, (34, 130, 232)))
    a.rect((0, band, w, band + 2), BLUE_BAND)
    return a


def app_mark(a, cx, cy, r):
    a.circle(cx, cy, r, WHITE)
    a.arc(cx, cy + r * 1.05, r * 0.8, 235, 305, r * 0.11, ORANGE)
    g_walker(a, cx + r * 0.04, cy - r * 0.05, r * 1.4, BLUE)


def notice_151():
    return dialog(400, 200, 48, 228).image()


def select_user(h):
    return lambda: dialog(400, h, 48, 228).image()


def identify_error_366():
    return dialog(478, 280, 40, 110).image()


def corners(a, box, arm, width, colour):
    x0, y0, x1, y1 = box
    for (x, y, dx, dy) in ((x0, y0, 1, 1), (x1, y0, -1, 1), (x0, y1, 1, -1), (x1, y1, -1, -1)):
        a.line([(x + dx * arm, y), (x, y), (x, y + dy * arm)], width, colour)


def login_359():
    a = dialog(550, 320, 50, 96)
    app_mark(a, 36, 25, 17)
    corners(a, (176, 86, 374, 284), 20, 3, BLUE)
    # A phone showing a code on the left, a confirmed user on the right.
    a.rect((58, 118, 126, 236), BLUE_PALE, r=12)
    m = a.mask(lambda dr, s: dr.rounded_rectangle([58 * s, 118 * s, 126 * s - 1, 236 * s - 1], radius=12 * s,
                                                  outline=255, width=3 * s))
    a.paint(m, BLUE_LIGHT)
    a.rect((66, 132, 118, 216), WHITE, r=3)
    for (x, y) in ((72, 140), (96, 140), (72, 164)):
        a.rect((x, y, x + 16, y + 16), BLUE_LIGHT, r=2)
        a.rect((x + 5, y + 5, x + 11, y + 11), WHITE)
    for (x, y) in ((100, 168), (106, 176), (98, 182), (110, 186), (80, 190), (90, 198), (104, 200)):
        a.rect((x, y, x + 5, y + 5), BLUE_LIGHT)
    a.line([(64, 176), (120, 176)], 2, ORANGE, caps=False)
    a.circle(92, 226, 4, BLUE_LIGHT)
    a.circle(462, 178, 40, BLUE_PALE)
    g_person(a, 462, 182, 44, BLUE_LIGHT)
    g_badge(a, 488, 206, 11, GREEN, "check")
    return a.image()


def qr_expired_358():
    a = Art(180, 180, WHITE, ss=2)
    n, cell, off = 25, 6, 15
    state = [358]

    def rnd():
        state[0] = (state[0] * 1103515245 + 12345) & 0x7FFFFFFF
        return state[0] >> 16

    def finder(x, y):
        return (x < 8 and y < 8) or (x >= n - 8 and y < 8) or (x < 8 and y >= n - 8)

    grey = (196, 202, 210)

    def draw(dr, s):
        for y in range(n):
            for x in range(n):
                if not finder(x, y) and rnd() % 2:
                    dr.rectangle([(off + x * cell) * s, (off + y * cell) * s, (off + x * cell + cell) * s - 1,
                                  (off + y * cell + cell) * s - 1], fill=255)
        for fx, fy in ((0, 0), (n - 7, 0), (0, n - 7)):
            x, y = off + fx * cell, off + fy * cell
            dr.rectangle([x * s, y * s, (x + 42) * s - 1, (y + 42) * s - 1], fill=255)
            dr.rectangle([(x + 6) * s, (y + 6) * s, (x + 36) * s - 1, (y + 36) * s - 1], fill=0)
            dr.rectangle([(x + 12) * s, (y + 12) * s, (x + 30) * s - 1, (y + 30) * s - 1], fill=255)
    a.paint(a.mask(draw), grey)
    a.rect((0, 0, 180, 180), WHITE, opacity=0.5)
    a.rect((22, 34, 158, 150), WHITE, r=10, opacity=0.93)
    a.circle(90, 66, 22, BLUE)
    g_refresh(a, 90, 66, 26, WHITE, width=4)
    a.text(90, 112, "二维码已失效", 17, TEXT, anchor="mm")
    a.text(90, 136, "点击刷新", 15, BLUE, anchor="mm")
    return a.image()


def feedback_344():
    a = dialog(550, 320, 56, 420)
    g_bubble(a, 62, 29, 36, WHITE, dots=BLUE_BAND)
    for box in ((24, 70, 526, 243), (153, 250, 275, 272)):
        m = a.mask(lambda dr, s, b=box: dr.rounded_rectangle([b[0] * s, b[1] * s, b[2] * s - 1, b[3] * s - 1],
                                                             radius=3 * s, outline=255, width=s))
        a.paint(m, GREY_LINE)
    return a.image()


def settings_145():
    a = dialog(550, 320, 52, 96)
    app_mark(a, 36, 26, 17)
    return a.image()


def notice_picture(colour, mark):
    a = Art(48, 48, ss=8)
    a.circle(24, 24, 22.5, colour)
    if mark == "check":
        g_check(a, 24, 25.5, 27, WHITE, width=4.8)
    else:
        a.text(24, 24, "?", 33, WHITE, anchor="mm", stroke=1)
    return a.image()


def user_number(n):
    a = Art(28, 14, WHITE, ss=8)
    g_person(a, 7, 6.5, 11.5, USER_COLOURS[n - 1])
    a.text(20, 7, str(n), 12, USER_COLOURS[n - 1], anchor="mm")
    return a.image()


def male_333():
    a = Art(12, 12, ss=8)
    a.ring(4.6, 7.4, 3.6, 1.4, BLUE)
    a.line([(7.2, 4.8), (10.6, 1.4)], 1.4, BLUE)
    a.line([(7.4, 1.4), (10.6, 1.4), (10.6, 4.6)], 1.4, BLUE)
    return a.image()


def female_334():
    a = Art(12, 12, ss=8)
    a.ring(6, 4.4, 3.6, 1.4, PINK)
    a.line([(6, 8), (6, 11.3)], 1.4, PINK)
    a.line([(3.8, 9.8), (8.2, 9.8)], 1.4, PINK)
    return a.image()


def _my_devices(a, c, d):
    a.rect((5.5, 1, 14.5, 11), BLUE_LIGHT, r=2)
    a.rect((1.5, 4.5, 10.5, 15), BLUE, r=2)
    a.rect((3.5, 6.5, 8.5, 10.5), WHITE, r=1)


def _update(a, c, d):
    a.circle(c, d, 7.5, BLUE)
    g_arrow_up(a, c, d, 9, WHITE, width=1.8)


def _new_prescription(a, c, d):
    g_document(a, c - 1, d, 14, BLUE)
    g_badge(a, 12.2, 12.2, 3.4, ORANGE, "plus", ring=WHITE)


def _metabolism(a, c, d):
    g_heart(a, c, d + 0.6, 14.5, BLUE)
    g_pulse_line(a, c, d - 0.4, 9.5, WHITE, 1.3)


TAB_ICONS = {  # 16 x 16
    "tab_time_zone_232.png": lambda a, c, d: g_clock(a, c, d, 15.5, BLUE, width=1.7),
    "tab_pedometer_231.png": lambda a, c, d: g_pedometer(a, c, d, 15.5, BLUE),
    "tab_binding_233.png": lambda a, c, d: g_link(a, c, d, 15.5, BLUE, width=1.5, gap="clear"),
    "tab_prescription_234.png": lambda a, c, d: g_clipboard(a, c, d, 15, BLUE),
    "tab_scale_330.png": lambda a, c, d: g_scale(a, c, d + 0.3, 14.5, BLUE),
    "tab_update_235.png": _update,
    "tab_my_devices_307.png": _my_devices,
    "tab_new_prescription_312.png": _new_prescription,
    "tool_standard_weight_360.png": lambda a, c, d: g_kettlebell(a, c, d, 15, BLUE),
    "tool_bmi_361.png": lambda a, c, d: g_ruler_person(a, c, d, 15, BLUE),
    "tool_sport_362.png": lambda a, c, d: g_flame(a, c, d, 15, ORANGE, inner=(255, 206, 120)),
    "tool_metabolism_363.png": _metabolism,
    "tool_energy_364.png": lambda a, c, d: g_cutlery(a, c, d, 15, BLUE),
    "tool_nutrients_365.png": lambda a, c, d: g_pie(a, c, d, 15, BLUE, ORANGE),
}


# Driver helper ---------------------------------------------------------------------------------

def driver_icon(size):
    a = Art(size, size, ss=4 if size >= 48 else 8)
    k = size / 32.0
    a.rect((1 * k, 1 * k, 31 * k, 31 * k), vgrad(1 * k, 31 * k, (255, 170, 70), ORANGE_DEEP), r=7 * k)
    g_usb(a, 16 * k, 16 * k, 24 * k, WHITE, width=2.2 * k)
    return a.image()


def update_icon(size):
    """The updater's: an arrow down on a blue disc."""
    a = Art(size, size, ss=4 if size >= 48 else 8)
    k = size / 32.0
    a.circle(16 * k, 16 * k, 15 * k, vgrad(1 * k, 31 * k, BLUE_LIGHT, BLUE_DEEP))
    a.line([(16 * k, 7.5 * k), (16 * k, 20 * k)], 3.4 * k, WHITE)
    a.poly([(8.5 * k, 15.5 * k), (16 * k, 24.5 * k), (23.5 * k, 15.5 * k)], WHITE)
    return a.image()


# The sizes of a program's icon: those task bars, window switchers and window lists draw.
ICON_SIZES = (16, 24, 32, 48, 64)


def program_icon(draw):
    return lambda: [draw(size) for size in ICON_SIZES]


def driver_background_138():
    a = dialog(400, 242, 48, 200)
    a.circle(56, 130, 30, BLUE_PALE)
    g_usb(a, 56, 130, 38, BLUE, width=3.4)
    a.rect((0, 178, 400, 242), (244, 248, 253))
    a.rect((0, 178, 400, 179), (226, 234, 244))
    return a.image()


def driver_tips_131():
    a = Art(370, 116, (240, 247, 255), ss=3)
    m = a.mask(lambda dr, s: dr.rectangle([0, 0, 370 * s - 1, 116 * s - 1], outline=255, width=2 * s))
    a.paint(m, BLUE)
    g_document(a, 50, 56, 54, BLUE, lines=0)
    a.text(50, 58, "$_", 16, WHITE, anchor="mm")
    # A pointer starting the installer.
    px, py = 66, 66
    for r, op in ((9, 0.9), (15, 0.5)):
        a.arc(px, py, r, 200, 340, 2.2, ORANGE, opacity=op)
    a.poly([(px, py), (px, py + 22), (px + 5.5, py + 17), (px + 10, py + 26), (px + 13.5, py + 24.5),
            (px + 9, py + 16), (px + 16, py + 15.5)], TEXT)
    a.poly([(px + 1.6, py + 3.8), (px + 1.6, py + 18.2), (px + 6, py + 14.2), (px + 10.6, py + 23.4),
            (px + 11.8, py + 22.8), (px + 7.2, py + 13.8), (px + 12.4, py + 13.9)], WHITE)
    a.text(106, 22, "手动安装驱动", 18, BLUE_BAND)
    a.text(106, 54, "请运行此文件夹中的安装程序", 14, TEXT)
    a.text(106, 78, "trelm-device-access，按提示输入密码。", 14, TEXT)
    return a.image()


# What is made where ----------------------------------------------------------------------------

def outputs():
    """(file below resources/, id, index type, maker, saver); id None: not indexed."""
    out = [
        ("client/main/app_icon_217.ico", 217, "ICON", program_icon(app_icon), save_ico),
        ("client/main/app_icon_32.png", None, None, lambda: app_icon(32), save_png),
        ("client/main/app_icon_48.png", None, None, lambda: app_icon(48), save_png),
        ("client/main/app_icon_256.png", None, None, lambda: app_icon(256), save_png),
        ("client/main/shadow_279.png", 279, "PNG", shadow_279, save_png),
        ("client/main/background_262.png", 262, "BITMAP", background_262, save_bitmap),
        ("client/main/header_218.jpg", 218, "JPG", header_218, save_jpg),
        ("client/main/logo_244.png", 244, "PNG", logo_244, save_png),
        ("client/main/arrow_left_282.png", 282, "PNG", lambda: carousel_arrow("left"), save_png),
        ("client/main/arrow_right_281.png", 281, "PNG", lambda: carousel_arrow("right"), save_png),
        ("client/main/dot_current_216.png", 216, "PNG", lambda: carousel_dot(True), save_png),
        ("client/main/dot_other_215.png", 215, "PNG", lambda: carousel_dot(False), save_png),
    ]
    for kind, ids in (("menu", (300, 301, 302)), ("minimise", (275, 276, 277)), ("close", (269, 270, 271))):
        for state, rid in zip(("normal", "hover", "pressed"), ids):
            name = kind if state == "normal" else kind + "_" + state
            out.append(("client/main/%s_%d.png" % (name, rid), rid, "PNG",
                        lambda k=kind, st=state: caption_button(k, st), save_png))
    for name, (colour, glyph, caption, badge) in MAIN_BUTTONS.items():
        out.append(("client/main/" + name, rid_of(name), "PNG",
                    lambda c=colour, g=glyph, t=caption, b=badge: image_button(c, g, t, b), save_png))
    for name, draw in MENU_ICONS.items():
        out.append(("client/main/" + name, rid_of(name), "ICON", lambda d=draw: small_icon(17, d), save_png))
    for name, frames in STATUS.items():
        out.append(("client/status/" + name, rid_of(name), "GIF", frames, save_gif))
    out += [
        ("client/dialogs/notice_151.png", 151, "BITMAP", notice_151, save_bitmap),
        ("client/dialogs/select_user3_337.png", 337, "BITMAP", select_user(234), save_bitmap),
        ("client/dialogs/select_user4_332.png", 332, "BITMAP", select_user(268), save_bitmap),
        ("client/dialogs/identify_error_366.png", 366, "BITMAP", identify_error_366, save_bitmap),
        ("client/dialogs/login_359.png", 359, "BITMAP", login_359, save_bitmap),
        ("client/dialogs/qr_expired_358.png", 358, "PNG", qr_expired_358, save_png),
        ("client/dialogs/feedback_344.png", 344, "BITMAP", feedback_344, save_bitmap),
        ("client/dialogs/settings_145.png", 145, "BITMAP", settings_145, save_bitmap),
        ("client/dialogs/check_153.png", 153, "PNG", lambda: notice_picture(GREEN, "check"), save_png),
        ("client/dialogs/question_154.png", 154, "PNG", lambda: notice_picture(BLUE, "question"), save_png),
        ("client/dialogs/male_333.png", 333, "PNG", male_333, save_png),
        ("client/dialogs/female_334.png", 334, "PNG", female_334, save_png),
    ]
    for n in range(1, 5):
        out.append(("client/dialogs/user_number%d_%d.png" % (n, 312 + n), 312 + n, "BITMAP",
                    lambda n=n: user_number(n), save_bitmap))
    for name, draw in TAB_ICONS.items():
        out.append(("client/dialogs/" + name, rid_of(name), "PNG", lambda d=draw: small_icon(16, d), save_png))
    out += [
        ("driver_aid/driver_aid_128.ico", 128, "ICON", program_icon(driver_icon), save_ico),
        ("driver_aid/background_138.png", 138, "BITMAP", driver_background_138, save_bitmap),
        ("driver_aid/tips_131.png", 131, "BITMAP", driver_tips_131, save_bitmap),
        ("updater/trelmUpdate.ico", 128, "ICON", program_icon(update_icon), save_ico),
    ]
    return out


# The driver helper reads its own folder: the close button pictures of controls/ again, under
# the ids it asks for (normal 167, pressed 163, hover 165).
DRIVER_AID_COPIES = [("controls/close_167.png", "driver_aid/close_167.png", 167),
                     ("controls/close_161.png", "driver_aid/close_163.png", 163),
                     ("controls/close_163.png", "driver_aid/close_165.png", 165)]


def rid_of(name):
    return int(os.path.splitext(name)[0].rsplit("_", 1)[1])


def index_lines():
    lines = ["# Client"]
    lines += ["%d %s %s" % (rid, kind, path) for path, rid, kind, _, _ in outputs()
              if rid is not None and path.startswith("client/")]
    lines += ["", "# driver_aid/index.txt"]
    lines += ["%d %s %s" % (rid, kind, path.split("/", 1)[1]) for path, rid, kind, _, _ in outputs()
              if rid is not None and path.startswith("driver_aid/")]
    lines += ["%d BITMAP %s" % (rid, dst.split("/", 1)[1]) for _, dst, rid in DRIVER_AID_COPIES]
    return lines


def main(argv):
    if argv[:1] == ["--index"]:
        print("\n".join(index_lines()))
        return
    if not os.path.exists(FONT_FILE):
        sys.exit("missing font %s (Debian package fonts-wqy-microhei)" % FONT_FILE)
    only = set(argv)
    for path, _, _, make, save in outputs():
        if only and os.path.basename(path) not in only:
            continue
        full = os.path.join(RESOURCES, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        save(make(), full)
    for src, dst, _ in DRIVER_AID_COPIES:
        if not only or os.path.basename(dst) in only:
            shutil.copyfile(os.path.join(RESOURCES, src), os.path.join(RESOURCES, dst))


if __name__ == "__main__":
    main(sys.argv[1:])
