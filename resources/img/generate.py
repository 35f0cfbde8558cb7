#!/usr/bin/python3
"""Draws the editor's three images: metal.png, uni-small.png and bi-small.png.

Each is drawn at the panel's size and again for the content scales 1.5, 2 and 3
(metal@1.5x.png, metal@2x.png, metal@3x.png, and so on): the same picture, every shape
computed at the larger resolution rather than enlarged. The panel-size files are what
they were before the larger sets existed, byte for byte.

Run with Debian's Python and its Pillow and numpy (python3-pil, python3-numpy):

    /usr/bin/python3 resources/img/generate.py            # rewrites the twelve PNGs here
    /usr/bin/python3 resources/img/generate.py --scales 1 --preview /tmp/preview.png

The output is deterministic: fixed seeds, and the PNGs carry no text or time chunks, so a
re-run gives identical bytes. The build never runs this script; the PNGs are committed.

Geometry shared with the editor panel:
  background 1158 x 155; knob column k (k = 0..10) spans x = 27 + 103 k .. +78;
  knob frames are 78 x 78 at rows 40..117; the seven knobs with a value text print it
  in white over rows 119..138; captions sit below, rows 140..154.
"""

import argparse
import math
import os

import numpy as np
from PIL import Image, ImageDraw, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
FONT_PATH = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"

PANEL_W, PANEL_H = 1158, 155
COLUMN_X0, COLUMN_STEP, COLUMN_W = 27, 103, 78
KNOB_TOP, KNOB_SIZE = 40, 78
TEXT_TOP, TEXT_BOTTOM = 119, 139  # bottom exclusive
CAPTIONS = ["RMS", "Attack", "Release", "Threshold", "Slope", "Softness", "Color",
            "Quality", "Max reduc", "Make up", "Dry/Wet"]
COLUMNS_WITH_TEXT = (0, 1, 2, 3, 4, 8, 9)

ORANGE = np.array([255.0, 138.0, 24.0])
ORANGE_HOT = np.array([255.0, 196.0, 120.0])

SUPERSAMPLE = 4
SWEEP_DEG = 300.0  # minimum at 7 o'clock, maximum at 5 o'clock

SCALES = (1, 1.5, 2, 3)  # the image sets, as the editor embeds them


def scaled_length(length, scale):
    """A panel length at `scale`, rounded half away from zero as the editor rounds it."""
    return int(math.floor(length * scale + 0.5))


def file_name(stem, scale):
    """metal.png at 1, metal@1.5x.png, metal@2x.png, metal@3x.png."""
    return stem + ".png" if scale == 1 else "%s@%gx.png" % (stem, scale)


# --------------------------------------------------------------------------------------
# Premultiplied float layers. A canvas is an (h, w, 4) array: premultiplied RGB in 0..255
# and alpha in 0..1.

def new_canvas(h, w):
    return np.zeros((h, w, 4), dtype=np.float64)


def paint(canvas, coverage, rgb, opacity=1.0):
    """Composites colour `rgb` (array of 3, or (h, w, 3)) over `canvas` where `coverage`
    (h, w, values 0..1) says, scaled by `opacity`."""
    a = np.clip(coverage, 0.0, 1.0) * opacity
    rgb = np.asarray(rgb, dtype=np.float64)
    if rgb.ndim == 1:
        rgb = rgb[None, None, :]
    canvas[..., :3] = rgb * a[..., None] + canvas[..., :3] * (1.0 - a[..., None])
    canvas[..., 3] = a + canvas[..., 3] * (1.0 - a)


def add_light(canvas, coverage, rgb, opacity=1.0):
    """Additive glow: adds light without hiding what is under it; alpha grows as if painted."""
    a = np.clip(coverage, 0.0, 1.0) * opacity
    rgb = np.asarray(rgb, dtype=np.float64)[None, None, :]
    canvas[..., :3] = np.minimum(canvas[..., :3] + rgb * a[..., None], 255.0)
    canvas[..., 3] = a + canvas[..., 3] * (1.0 - a)


def downsample(canvas, factor):
    h, w, _ = canvas.shape
    return canvas.reshape(h // factor, factor, w // factor, factor, 4).mean(axis=(1, 3))


def to_image(canvas):
    """Premultiplied float canvas to an 8-bit straight-alpha RGBA image."""
    alpha = canvas[..., 3]
    rgb = np.where(alpha[..., None] > 1e-6, canvas[..., :3] / np.maximum(alpha[..., None], 1e-6), 0.0)
    out = np.zeros(canvas.shape, dtype=np.uint8)
    out[..., :3] = np.clip(np.rint(rgb), 0, 255).astype(np.uint8)
    out[..., 3] = np.clip(np.rint(alpha * 255.0), 0, 255).astype(np.uint8)
    out[alpha <= 1e-6] = 0  # fully transparent pixels carry no colour
    return Image.fromarray(out, "RGBA")


def coverage_of(sdf, pixel):
    """Coverage of a shape from its signed distance (negative inside) in pixels of size `pixel`."""
    return np.clip(0.5 - sdf / pixel, 0.0, 1.0)


def smoothstep(e0, e1, x):
    t = np.clip((x - e0) / (e1 - e0), 0.0, 1.0)
    return t * t * (3.0 - 2.0 * t)


def grid(h, w, scale=1):
    """Pixel-centre coordinates in output pixels for an image drawn `scale` times larger."""
    ys = (np.arange(h * scale) + 0.5) / scale
    xs = (np.arange(w * scale) + 0.5) / scale
    return np.meshgrid(ys, xs, indexing="ij")


def grid_of(rows, cols, per_unit):
    """Pixel-centre coordinates in panel units of `rows` x `cols` pixels, `per_unit` pixels
    per panel pixel (grid(h, w, s) when rows = h * s)."""
    ys = (np.arange(rows) + 0.5) / per_unit
    xs = (np.arange(cols) + 0.5) / per_unit
    return np.meshgrid(ys, xs, indexing="ij")


def segment_sdf(yy, xx, y0, x0, y1, x1):
    py, px = yy - y0, xx - x0
    dy, dx = y1 - y0, x1 - x0
    t = np.clip((py * dy + px * dx) / (dy * dy + dx * dx), 0.0, 1.0)
    return np.hypot(py - t * dy, px - t * dx)


def round_rect_sdf(yy, xx, top, left, bottom, right, radius):
    cy, cx = (top + bottom) / 2.0, (left + right) / 2.0
    hy, hx = (bottom - top) / 2.0 - radius, (right - left) / 2.0 - radius
    qy, qx = np.abs(yy - cy) - hy, np.abs(xx - cx) - hx
    outside = np.hypot(np.maximum(qy, 0.0), np.maximum(qx, 0.0))
    inside = np.minimum(np.maximum(qy, qx), 0.0)
    return outside + inside - radius


def box_blur_rows(a, length):
    """Moving average along axis 1 (wraps around), `length` samples."""
    c = np.cumsum(np.concatenate([a[:, -length:], a], axis=1), axis=1)
    return (c[:, length:] - c[:, :-length]) / length


def normalised(a):
    a = a - a.mean()
    return a / (a.std() + 1e-12)


# --------------------------------------------------------------------------------------
# Knob strips

def dot_angles(count):
    """Angles (degrees clockwise from 12 o'clock) of `count` dots spread over the sweep."""
    return [-SWEEP_DEG / 2 + SWEEP_DEG * i / (count - 1) for i in range(count)]


def draw_knob(angle_deg, lit, scale=1):
    """One 78 x 78 frame (times `scale`): knob turned to `angle_deg`, dots with lit[i] True
    glowing. Geometry in panel units."""
    s = SUPERSAMPLE
    if scale == 1:
        px = 1.0 / s
        yy, xx = grid(KNOB_SIZE, KNOB_SIZE, s)
        side = KNOB_SIZE * s
    else:
        px = 1.0 / (s * scale)
        side = scaled_length(KNOB_SIZE, scale) * s
        yy, xx = grid_of(side, side, s * scale)
    cy = cx = KNOB_SIZE / 2.0
    dy, dx = yy - cy, xx - cx
    r = np.hypot(dy, dx)
    phi = np.arctan2(dx, -dy)  # clockwise from 12 o'clock
    theta = math.radians(angle_deg)
    c = new_canvas(side, side)

    ring_r, dot_r = 32.5, 2.1
    body_r, face_r = 24.5, 18.0

    # Ring of dots: dim sockets, lit ones orange with a soft halo.
    for a_deg, on in zip(dot_angles(len(lit)), lit):
        a = math.radians(a_deg)
        ty, tx = cy - ring_r * math.cos(a), cx + ring_r * math.sin(a)
        d = np.hypot(yy - ty, xx - tx)
        if on:
            add_light(c, np.exp(-((d / 3.4) ** 2)) * (d < 6.0), ORANGE, 0.5)
            core = np.clip(1.0 - d / dot_r, 0.0, 1.0)[..., None]
            lit_rgb = ORANGE[None, None, :] * (1.0 - core) + ORANGE_HOT[None, None, :] * core
            paint(c, coverage_of(d - dot_r, px), lit_rgb)
        else:
            shade = np.clip((yy - ty) / dot_r, -1.0, 1.0)[..., None]  # lighter lower lip
            off_rgb = np.array([40.0, 38.0, 37.0])[None, None, :] + 22.0 * np.clip(shade, 0, 1)
            paint(c, coverage_of(d - dot_r, px), off_rgb)

    # Soft drop shadow under the body, light comes from above.
    sd = np.hypot(yy - (cy + 2.2), xx - cx)
    paint(c, 1.0 - smoothstep(body_r - 2.0, body_r + 3.5, sd), [0, 0, 0], 0.7)

    # Body: knurled skirt that turns with the knob, lit from the top.
    ny = np.where(r > 0, dy / np.maximum(r, 1e-9), 0.0)
    light = 0.5 - 0.5 * ny  # 1 at the top, 0 at the bottom
    ridges = 0.5 + 0.5 * np.cos(40.0 * (phi - theta))
    skirt = 30.0 + 34.0 * light + 14.0 * (ridges - 0.5) * (0.4 + light)
    skirt_rgb = np.stack([skirt, skirt, skirt * 1.06], axis=-1)
    paint(c, coverage_of(r - body_r, px), skirt_rgb)
    # Bright rim line on the outer edge, strongest at the top.
    rim = np.clip(1.0 - np.abs(r - (body_r - 0.6)) / 0.7, 0.0, 1.0)
    paint(c, rim * coverage_of(r - body_r, px), [150, 150, 158], 0.25 + 0.5 * light)

    # Chamfer between skirt and face: dark below, bright above.
    cham = coverage_of(r - (face_r + 1.6), px)
    cham_v = 22.0 + 70.0 * light
    paint(c, cham, np.stack([cham_v, cham_v, cham_v * 1.05], axis=-1))

    # Face: dark satin top with fine concentric machining and a soft highlight.
    face_cov = coverage_of(r - face_r, px)
    rings = normalised(np.sin(r * 9.0) + 0.6 * np.sin(r * 23.0 + 1.3))
    vert = (cy - yy) / face_r  # +1 at the top of the face
    face_v = 40.0 + 10.0 * vert + 2.0 * rings
    hl = np.exp(-(((yy - (cy - 8.0)) / 7.0) ** 2 + ((xx - (cx - 4.0)) / 10.0) ** 2))
    face_v = face_v + 26.0 * hl
    paint(c, face_cov, np.stack([face_v, face_v, face_v * 1.07], axis=-1))
    # Thin dark line where the face meets the chamfer.
    edge = np.clip(1.0 - np.abs(r - face_r) / 0.45, 0.0, 1.0)
    paint(c, edge, [10, 10, 12], 0.6)

    # Pointer: an orange line from near the centre to the face's edge.
    p0, p1 = 5.0, face_r - 2.2
    y0, x0 = cy - p0 * math.cos(theta), cx + p0 * math.sin(theta)
    y1, x1 = cy - p1 * math.cos(theta), cx + p1 * math.sin(theta)
    seg = segment_sdf(yy, xx, y0, x0, y1, x1)
    add_light(c, np.exp(-((seg / 2.6) ** 2)) * face_cov, ORANGE, 0.35)
    paint(c, coverage_of(seg - 1.55, px), [120, 55, 5])
    paint(c, coverage_of(seg - 1.2, px), ORANGE)
    paint(c, coverage_of(seg - 0.45, px), ORANGE_HOT, 0.7)

    return downsample(c, s)


def knob_strip(frames, lit_of_frame, scale=1):
    tiles = []
    for k in range(frames):
        angle = -SWEEP_DEG / 2 + SWEEP_DEG * k / (frames - 1)
        tiles.append(draw_knob(angle, lit_of_frame(k), scale))
    return np.concatenate(tiles, axis=0)


def uni_strip(scale=1):
    # 20 frames, 20 dots: frame k (from 0) lights dots 0..k, the minimum dot always on.
    n = 20
    return knob_strip(n, lambda k: [i <= k for i in range(n)], scale)


def bi_strip(scale=1):
    # 19 frames, 19 dots: dots from the top one (index 9) to the pointer's are lit.
    n = 19
    mid = n // 2
    return knob_strip(n, lambda k: [min(k, mid) <= i <= max(k, mid) for i in range(n)], scale)


# --------------------------------------------------------------------------------------
# Background

def text_mask(h, w, draws):
    """Grey-level coverage of text: `draws` is a list of (x, y, text, size, anchor)."""
    img = Image.new("L", (w, h), 0)
    d = ImageDraw.Draw(img)
    for x, y, text, size, anchor in draws:
        d.text((x, y), text, fill=255, font=ImageFont.truetype(FONT_PATH, size), anchor=anchor)
    return np.asarray(img, dtype=np.float64) / 255.0


def text_factor(sizes, scale):
    """How many times finer than the output text is drawn at `scale` (then averaged down):
    1 when every size times the scale is a whole number of pixels, else the least that
    makes it one."""
    for ss in (1, 2, 4):
        if all(abs(sz * scale * ss - round(sz * scale * ss)) < 1e-9 for sz in sizes):
            return ss
    return 4


def scaled_text_mask(h, w, draws, scale):
    """text_mask for an image `scale` times larger: positions (panel units) and sizes
    scaled, drawn at a whole pixel size and averaged down where the scale asks for it."""
    if scale == 1:
        return text_mask(h, w, draws)
    ss = text_factor([d[3] for d in draws], scale)
    k = scale * ss
    mask = text_mask(h * ss, w * ss, [(x * k, y * k, t, int(round(sz * k)), a) for x, y, t, sz, a in draws])
    return mask.reshape(h, ss, w, ss).mean(axis=(1, 3)) if ss > 1 else mask


def shifted(mask, dy, dx):
    out = np.zeros_like(mask)
    h, w = mask.shape
    out[max(dy, 0):h + min(dy, 0), max(dx, 0):w + min(dx, 0)] = \
        mask[max(-dy, 0):h + min(-dy, 0), max(-dx, 0):w + min(-dx, 0)]
    return out


def recess(canvas, sdf, yy, xx, cy, fill_top, fill_bottom, px):
    """A dark recess cut into the plate, `sdf` its outline: a lit lower lip, a shaded upper
    wall inside, and a fill shaded from `fill_top` to `fill_bottom`."""
    outside_lip = np.clip(1.0 - np.abs(sdf - 0.9) / 0.9, 0.0, 1.0)
    up = np.clip((yy - cy) / 12.0, -1.0, 1.0)  # -1 above the centre, +1 below
    paint(canvas, outside_lip * np.clip(up, 0, 1), [236, 238, 242], 0.55)
    paint(canvas, outside_lip * np.clip(-up, 0, 1), [20, 20, 22], 0.35)
    inside = coverage_of(sdf, px)
    t = np.clip((yy - yy[inside > 0].min()) / max(np.ptp(yy[inside > 0]), 1e-9), 0, 1) \
        if np.any(inside > 0) else yy * 0
    fill = fill_top[None, None, :] * (1 - t[..., None]) + fill_bottom[None, None, :] * t[..., None]
    paint(canvas, inside, fill)
    # Inner shadow along the upper wall.
    depth = -sdf
    wall = (1.0 - smoothstep(0.0, 3.0, depth)) * np.clip(-up * 0.8 + 0.45, 0, 1)
    paint(canvas, wall * inside, [0, 0, 0], 0.75)


def metal_plate(scale=1):
    """The background, `scale` times the panel's size; geometry in panel units."""
    rng = np.random.default_rng(20240611)
    h, w = PANEL_H, PANEL_W
    if scale == 1:
        oh, ow, px = h, w, 1.0
        yy, xx = grid(h, w)
    else:
        oh, ow, px = scaled_length(h, scale), scaled_length(w, scale), 1.0 / scale
        yy, xx = grid_of(oh, ow, scale)

    # Brushed grain: noise smeared along rows at two scales, plus row-to-row tone changes.
    # Made at the panel's size for every scale (the same grain, enlarged smoothly).
    long_grain = normalised(box_blur_rows(box_blur_rows(rng.standard_normal((h, w)), 90), 45))
    fine_grain = normalised(box_blur_rows(rng.standard_normal((h, w)), 7))
    rows = normalised(box_blur_rows(rng.standard_normal((h, 1)).repeat(8, axis=1), 1))[:, :1]
    grain = 4.5 * long_grain + 3.2 * fine_grain + 2.4 * rows
    if scale != 1:
        grain = np.asarray(Image.fromarray(grain.astype(np.float32), "F").resize((ow, oh), Image.BICUBIC),
                           dtype=np.float64)

    # Darkens from left to right, a touch lighter at the top.
    u = xx / (w - 1)
    tone = 200.0 - 108.0 * u ** 1.1 + 7.0 * (1.0 - yy / (h - 1)) + grain
    c = new_canvas(oh, ow)
    paint(c, np.ones((oh, ow)), np.stack([tone * 0.985, tone * 0.995, tone * 1.02], axis=-1))

    # Bevelled plate edge.
    sides = np.stack([yy, xx, h - yy, w - xx])  # distance to top, left, bottom, right
    edge = sides.min(axis=0)
    top_left = sides.argmin(axis=0) <= 1
    bevel = edge < 2.0
    paint(c, bevel & top_left, [250, 250, 252], 0.45)
    paint(c, bevel & ~top_left, [10, 10, 12], 0.45)
    paint(c, edge < 0.6 if scale == 1 else coverage_of(edge - 0.6, px), [18, 18, 20], 0.8)

    # Screws in the four corners.
    for sy, sx in ((11, 11), (11, w - 11), (h - 11, 11), (h - 11, w - 11)):
        d = np.hypot(yy - sy, xx - sx)
        paint(c, 1.0 - smoothstep(3.5, 6.5, np.hypot(yy - sy - 1.2, xx - sx)), [0, 0, 0], 0.35)
        head = 110.0 + 70.0 * np.clip((sy - yy) / 4.5, -1, 1)
        paint(c, coverage_of(d - 4.5, px), np.stack([head, head, head * 1.03], axis=-1))
        ang = math.radians(35.0 if sx < w / 2 else -20.0)
        slot = segment_sdf(yy, xx, sy - 3.2 * math.sin(ang), sx - 3.2 * math.cos(ang),
                           sy + 3.2 * math.sin(ang), sx + 3.2 * math.cos(ang))
        paint(c, coverage_of(slot - 0.6, px) * coverage_of(d - 4.0, px), [30, 30, 32], 0.9)

    # Wells the knobs sit in, and the displays under the knobs with a value text.
    for k in range(11):
        x = COLUMN_X0 + COLUMN_STEP * k
        kcx, kcy = x + KNOB_SIZE / 2.0, KNOB_TOP + KNOB_SIZE / 2.0
        well = np.hypot(yy - kcy, xx - kcx) - 37.5
        recess(c, well, yy, xx, kcy, np.array([22.0, 22.0, 25.0]), np.array([40.0, 40.0, 44.0]), px)
        if k in COLUMNS_WITH_TEXT:
            strip = round_rect_sdf(yy, xx, TEXT_TOP, x + 4, TEXT_BOTTOM, x + COLUMN_W - 4, 4.0)
            recess(c, strip, yy, xx, (TEXT_TOP + TEXT_BOTTOM) / 2.0,
                   np.array([14.0, 14.0, 16.0]), np.array([30.0, 30.0, 34.0]), px)

    # Engraved captions: dark letters with a light lip under them.
    lip = 1 if scale == 1 else max(1, int(round(scale)))  # one panel pixel
    cap = scaled_text_mask(oh, ow, [(COLUMN_X0 + COLUMN_STEP * k + COLUMN_W / 2.0, 151, name, 11, "ms")
                                    for k, name in enumerate(CAPTIONS)], scale)
    paint(c, shifted(cap, lip, 0), [255, 255, 255], 0.35)
    paint(c, cap, [22, 22, 26], 0.92)

    # The name: "Vexa" engraved, "Tintrel" in the knobs' orange. "Tintrel" starts where
    # "Vexa" ends at the size it is drawn at.
    font = ImageFont.truetype(FONT_PATH, 22)
    name_x, name_y = COLUMN_X0 + 2, 29
    if scale == 1:
        vexa_w = font.getlength("Vexa")
    else:
        ss = text_factor([22], scale)
        vexa_w = ImageFont.truetype(FONT_PATH, int(round(22 * scale * ss))).getlength("Vexa") / (scale * ss)
    vexa = scaled_text_mask(oh, ow, [(name_x, name_y, "Vexa", 22, "ls")], scale)
    tint = scaled_text_mask(oh, ow, [(name_x + vexa_w, name_y, "Tintrel", 22, "ls")], scale)
    both = np.maximum(vexa, tint)
    paint(c, shifted(both, lip, 0), [255, 255, 255], 0.45)
    paint(c, shifted(both, -lip, 0), [0, 0, 0], 0.25)
    paint(c, vexa, [26, 26, 30])
    paint(c, tint, [230, 110, 10])

    # A fine engraved rule from the name to the right edge.
    rule_x0 = name_x + font.getlength("VexaTintrel") + 14
    rule = (xx >= rule_x0) & (xx <= w - 27)
    paint(c, rule & (np.abs(yy - 21.5) < 0.5), [20, 20, 24], 0.35)
    paint(c, rule & (np.abs(yy - 22.5) < 0.5), [255, 255, 255], 0.3)

    c[..., 3] = 1.0
    return c


# --------------------------------------------------------------------------------------
# Output

def save_png(image, path):
    """Writes `image` with no text, time or gamma chunks, so the bytes depend on the pixels
    alone."""
    image.save(path, format="PNG", optimize=False, compress_level=9)
    with open(path, "rb") as f:
        data = f.read()
    # Keep only critical chunks (IHDR, IDAT, IEND): Pillow adds none by default, and this
    # guarantees it for other Pillow versions too.
    out = bytearray(data[:8])
    pos = 8
    while pos < len(data):
        length = int.from_bytes(data[pos:pos + 4], "big")
        kind = data[pos + 4:pos + 8]
        chunk = data[pos:pos + 12 + length]
        if kind in (b"IHDR", b"IDAT", b"IEND"):
            out += chunk
        pos += 12 + length
    with open(path, "wb") as f:
        f.write(bytes(out))


def preview(background, uni, bi, frame_uni, frame_bi):
    """The panel with frame `frame_uni` (1-based) of the unipolar strip on each unipolar knob,
    frame `frame_bi` of the bipolar strip on Color and Dry/Wet, and sample value texts."""
    panel = background.copy()
    for k in range(11):
        strip, frame = (bi, frame_bi) if k in (6, 10) else (uni, frame_uni)
        tile = strip[(frame - 1) * KNOB_SIZE: frame * KNOB_SIZE]
        x = COLUMN_X0 + COLUMN_STEP * k
        region = panel[KNOB_TOP:KNOB_TOP + KNOB_SIZE, x:x + KNOB_SIZE]
        a = tile[..., 3:4]
        region[..., :3] = tile[..., :3] + region[..., :3] * (1 - a)
    img = to_image(panel).convert("RGB")
    d = ImageDraw.Draw(img)
    font = ImageFont.truetype(FONT_PATH, 10)
    samples = {0: "10.0 ms", 1: "20.0 ms", 2: "200.0 ms", 3: "-40.0 dB", 4: "2.00", 8: "-60.0 dB",
               9: "0.0 dB"}
    for k, text in samples.items():
        x = COLUMN_X0 + COLUMN_STEP * k
        d.text((x + COLUMN_W / 2.0, (TEXT_TOP + TEXT_BOTTOM) / 2.0), text, fill=(255, 255, 255),
               font=font, anchor="mm")
    return img


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=HERE, help="directory for the PNGs (default: beside this script)")
    parser.add_argument("--preview", help="also write a composite preview PNG (panel size) here")
    parser.add_argument("--scales", default=",".join("%g" % f for f in SCALES),
                        help="the sets to draw, e.g. 1,2 (default: %(default)s)")
    args = parser.parse_args()

    for scale in [float(f) if "." in f else int(f) for f in args.scales.split(",")]:
        background = metal_plate(scale)
        uni = uni_strip(scale)
        bi = bi_strip(scale)
        knob = scaled_length(KNOB_SIZE, scale)
        assert background.shape[:2] == (scaled_length(PANEL_H, scale), scaled_length(PANEL_W, scale))
        assert uni.shape[:2] == (knob * 20, knob)
        assert bi.shape[:2] == (knob * 19, knob)

        save_png(to_image(background), os.path.join(args.out, file_name("metal", scale)))
        save_png(to_image(uni), os.path.join(args.out, file_name("uni-small", scale)))
        save_png(to_image(bi), os.path.join(args.out, file_name("bi-small", scale)))
        if args.preview and scale == 1:
            preview(background, uni, bi, 7, 4).save(args.preview)


if __name__ == "__main__":
    main()
