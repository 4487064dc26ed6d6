"""Blender (Cycles) scene of the porcelain plate; run in background mode:

  blender -b --factory-startup -noaudio -P blender_scene.py -- MAPS_DIR OUT.npy SAMPLES PERCENT

Builds the plate as a relief mesh with one vertex per output pixel corner from
MAPS_DIR/height.npy, shades it with a glazed porcelain material whose print,
gilding and glass come from MAPS_DIR/maskA.png and maskB.png, lights it like a
small product studio (large soft key from the upper left, a soft fill, a
ceiling softbox that only shows in the glaze) and renders it through a
straight-down orthographic camera. The result is stored as linear RGB floats
in OUT.npy (height x width x 3, top row first).
"""

import math
import os
import sys

import bpy
import numpy as np

argv = sys.argv[sys.argv.index("--") + 1 :]
MAPS, OUT = argv[0], argv[1]
SAMPLES = int(argv[2]) if len(argv) > 2 else 256
PERCENT = int(argv[3]) if len(argv) > 3 else 100
# optional crop in design units (x0 y0 x1 y1) for quick full-resolution looks at a detail
BORDER = [float(v) for v in argv[4:8]] if len(argv) >= 8 else None
SEED = 7411

UNIT = 0.01  # Blender units per design unit
PX = 2  # output pixels per design unit


def lin(hexcol):
    h = hexcol.lstrip("#")
    c = [int(h[i : i + 2], 16) / 255.0 for i in (0, 2, 4)]
    return tuple((v / 12.92) if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4 for v in c) + (1.0,)


def build_relief(height):
    rows, cols = height.shape
    dw, dh = (cols - 1) / PX, (rows - 1) / PX
    xs = np.arange(cols, dtype=np.float32) / PX
    ys = np.arange(rows, dtype=np.float32) / PX
    X, Y = np.meshgrid(xs, ys)
    co = np.stack([X * UNIT, -Y * UNIT, height * UNIT], axis=-1).reshape(-1, 3)

    idx = np.arange(rows * cols, dtype=np.int32).reshape(rows, cols)
    a = idx[:-1, :-1]
    b = idx[:-1, 1:]
    c = idx[1:, 1:]
    d = idx[1:, :-1]
    # counter-clockwise seen from above (+z): the y axis points up in Blender
    quads = np.stack([d, c, b, a], axis=-1).reshape(-1)
    nq = quads.size // 4

    me = bpy.data.meshes.new("plate")
    me.vertices.add(rows * cols)
    me.vertices.foreach_set("co", co.astype(np.float32).ravel())
    me.loops.add(quads.size)
    me.loops.foreach_set("vertex_index", quads)
    me.polygons.add(nq)
    me.polygons.foreach_set("loop_start", np.arange(0, quads.size, 4, dtype=np.int32))
    me.polygons.foreach_set("loop_total", np.full(nq, 4, dtype=np.int32))
    me.polygons.foreach_set("use_smooth", np.ones(nq, dtype=bool))
    uv = me.uv_layers.new(name="design")
    vx = X.ravel()[quads] / dw
    vy = 1.0 - Y.ravel()[quads] / dh
    uv.data.foreach_set("uv", np.stack([vx, vy], axis=-1).astype(np.float32).ravel())
    me.update(calc_edges=True)
    me.validate()
    ob = bpy.data.objects.new("plate", me)
    bpy.context.scene.collection.objects.link(ob)
    return ob, dw, dh


def node(nt, kind, loc, operation=None, **inputs):
    n = nt.nodes.new(kind)
    n.location = loc
    if operation is not None:
        n.operation = operation
    for k, v in inputs.items():
        n.inputs[k].default_value = v
    return n


def mix_rgb(nt, loc, a, b, fac):
    """Linear blend of two colours; a, b and fac are sockets or constants."""
    m = node(nt, "ShaderNodeMixRGB", loc)
    m.blend_type = "MIX"
    for sock, v in ((m.inputs["Color1"], a), (m.inputs["Color2"], b), (m.inputs["Fac"], fac)):
        if isinstance(v, (tuple, float, int)):
            sock.default_value = v
        else:
            nt.links.new(v, sock)
    return m.outputs["Color"]


def porcelain_material():
    mat = bpy.data.materials.new("porcelain")
    mat.use_nodes = True
    nt = mat.node_tree
    nt.nodes.clear()
    L = nt.links.new
    out = node(nt, "ShaderNodeOutputMaterial", (1400, 0))

    uvn = node(nt, "ShaderNodeUVMap", (-1400, 0))
    uvn.uv_map = "design"
    tex = {}
    for i, name in enumerate(("maskA", "maskB")):
        img = bpy.data.images.load(os.path.join(MAPS, name + ".png"))
        img.colorspace_settings.name = "Non-Color"
        t = node(nt, "ShaderNodeTexImage", (-1200, -300 * i))
        t.image = img
        t.interpolation = "Cubic" if name == "maskB" else "Linear"
        t.extension = "EXTEND"
        L(uvn.outputs["UV"], t.inputs["Vector"])
        sep = node(nt, "ShaderNodeSeparateColor", (-950, -300 * i))
        L(t.outputs["Color"], sep.inputs["Color"])
        tex[name] = sep
    ink, gold, glass = (tex["maskA"].outputs[k] for k in ("Red", "Green", "Blue"))
    slot, pool, speck = (tex["maskB"].outputs[k] for k in ("Red", "Green", "Blue"))

    # body colour: mint with a slow, faint cloudiness of the glaze and deeper tone where glaze pooled
    tc = node(nt, "ShaderNodeTexCoord", (-1400, 400))
    cloud = node(nt, "ShaderNodeTexNoise", (-1150, 450), Scale=3.0, Detail=4.0, Roughness=0.55)
    L(tc.outputs["Object"], cloud.inputs["Vector"])
    body = mix_rgb(nt, (-900, 450), lin("#B4DFCF"), lin("#BEE7D8"), cloud.outputs["Fac"])
    poolf = node(nt, "ShaderNodeMath", (-900, 250), operation="MULTIPLY")
    poolf.inputs[1].default_value = 0.55
    L(pool, poolf.inputs[0])
    pooled = mix_rgb(nt, (-650, 450), body, lin("#8FCDB8"), poolf.outputs[0])
    withglass = mix_rgb(nt, (-400, 400), pooled, lin("#D8EEE6"), glass)
    withslot = mix_rgb(nt, (-200, 400), withglass, lin("#BFDDD2"), slot)
    withspeck = mix_rgb(nt, (0, 400), withslot, lin("#8C9A93"), speck)
    withink = mix_rgb(nt, (200, 400), withspeck, lin("#3A4650"), ink)

    # glaze surface: a long, soft waviness and a very fine orange peel
    wave = node(nt, "ShaderNodeTexNoise", (-900, -700), Scale=1.6, Detail=2.0, Roughness=0.5)
    L(tc.outputs["Object"], wave.inputs["Vector"])
    peel = node(nt, "ShaderNodeTexNoise", (-900, -900), Scale=90.0, Detail=2.0, Roughness=0.5)
    L(tc.outputs["Object"], peel.inputs["Vector"])
    bump1 = node(nt, "ShaderNodeBump", (-600, -700), Strength=0.06, Distance=0.02)
    L(wave.outputs["Fac"], bump1.inputs["Height"])
    bump2 = node(nt, "ShaderNodeBump", (-400, -800), Strength=0.025, Distance=0.002)
    L(peel.outputs["Fac"], bump2.inputs["Height"])
    L(bump1.outputs["Normal"], bump2.inputs["Normal"])

    glaze = node(nt, "ShaderNodeBsdfPrincipled", (500, 300))
    L(withink, glaze.inputs["Base Color"])
    glaze.inputs["Roughness"].default_value = 0.38
    glaze.inputs["Specular"].default_value = 0.35
    glaze.inputs["Clearcoat"].default_value = 1.0
    glaze.inputs["Clearcoat Roughness"].default_value = 0.05
    L(bump2.outputs["Normal"], glaze.inputs["Clearcoat Normal"])
    L(bump1.outputs["Normal"], glaze.inputs["Normal"])

    gilt = node(nt, "ShaderNodeBsdfPrincipled", (500, -300))
    gilt.inputs["Base Color"].default_value = lin("#E8C794")
    gilt.inputs["Metallic"].default_value = 1.0
    gilt.inputs["Roughness"].default_value = 0.28
    L(bump2.outputs["Normal"], gilt.inputs["Normal"])

    mix = node(nt, "ShaderNodeMixShader", (1000, 0))
    L(gold, mix.inputs["Fac"])
    L(glaze.outputs["BSDF"], mix.inputs[1])
    L(gilt.outputs["BSDF"], mix.inputs[2])
    L(mix.outputs["Shader"], out.inputs["Surface"])
    return mat


def area_light(name, loc, target, size, energy, colour=(1, 1, 1), size_y=None):
    ld = bpy.data.lights.new(name, "AREA")
    ld.energy = energy
    ld.color = colour
    ld.shape = "RECTANGLE"
    ld.size = size
    ld.size_y = size_y if size_y is not None else size
    ob = bpy.data.objects.new(name, ld)
    ob.location = loc
    direction = np.array(target) - np.array(loc)
    rot = mathutils_track(direction)
    ob.rotation_euler = rot
    bpy.context.scene.collection.objects.link(ob)
    return ob


def mathutils_track(direction):
    import mathutils

    v = mathutils.Vector(direction)
    return v.to_track_quat("-Z", "Y").to_euler()


def softbox(dw, dh):
    """A large ceiling panel seen only in reflections, brighter towards the upper left."""
    bpy.ops.mesh.primitive_plane_add(size=1.0, location=(dw * UNIT * 0.5, -dh * UNIT * 0.5, 4.0))
    ob = bpy.context.active_object
    ob.scale = (18.0, 14.0, 1.0)
    mat = bpy.data.materials.new("softbox")
    mat.use_nodes = True
    nt = mat.node_tree
    nt.nodes.clear()
    L = nt.links.new
    out = node(nt, "ShaderNodeOutputMaterial", (600, 0))
    tc = node(nt, "ShaderNodeTexCoord", (-600, 0))
    sep = node(nt, "ShaderNodeSeparateXYZ", (-400, 0))
    L(tc.outputs["Generated"], sep.inputs["Vector"])
    # diagonal ramp: 1 at the upper-left corner of the panel, falling off to the lower right
    diag = node(nt, "ShaderNodeMath", (-200, 0), operation="SUBTRACT")
    L(sep.outputs["Y"], diag.inputs[0])
    L(sep.outputs["X"], diag.inputs[1])
    ramp = node(nt, "ShaderNodeMapRange", (0, 0))
    ramp.inputs["From Min"].default_value = -0.45
    ramp.inputs["From Max"].default_value = 0.55
    ramp.inputs["To Min"].default_value = 0.3
    ramp.inputs["To Max"].default_value = 0.7
    L(diag.outputs[0], ramp.inputs["Value"])
    em = node(nt, "ShaderNodeEmission", (300, 0))
    em.inputs["Color"].default_value = (1.0, 0.985, 0.96, 1.0)
    L(ramp.outputs["Result"], em.inputs["Strength"])
    L(em.outputs["Emission"], out.inputs["Surface"])
    ob.data.materials.append(mat)
    ob.visible_camera = False
    ob.visible_shadow = False
    ob.visible_diffuse = False
    mat.cycles.sample_as_light = False
    return ob


def main():
    bpy.ops.wm.read_factory_settings(use_empty=True)
    scene = bpy.context.scene
    height = np.load(os.path.join(MAPS, "height.npy"))
    plate, dw, dh = build_relief(height)
    plate.data.materials.append(porcelain_material())

    cam_data = bpy.data.cameras.new("camera")
    cam_data.type = "ORTHO"
    cam_data.ortho_scale = dw * UNIT
    cam_data.sensor_fit = "HORIZONTAL"
    cam_data.clip_start = 0.1
    cam_data.clip_end = 50.0
    cam = bpy.data.objects.new("camera", cam_data)
    cam.location = (dw * UNIT * 0.5, -dh * UNIT * 0.5, 10.0)
    cam.rotation_euler = (0.0, 0.0, 0.0)
    scene.collection.objects.link(cam)
    scene.camera = cam

    cx, cy = dw * UNIT * 0.5, -dh * UNIT * 0.5
    area_light("key", (cx - 6.0, cy + 7.0, 6.5), (cx, cy, 0), 4.5, 1300.0, (1.0, 0.975, 0.94))
    area_light("fill", (cx + 7.0, cy - 4.0, 5.0), (cx, cy, 0), 6.0, 280.0, (0.93, 0.97, 1.0))
    area_light("rim", (cx + 1.0, cy + 9.0, 2.2), (cx, cy, 0), 12.0, 280.0, (1.0, 1.0, 1.0), size_y=1.2)
    softbox(dw, dh)

    world = bpy.data.worlds.new("studio")
    world.use_nodes = True
    bg = world.node_tree.nodes["Background"]
    bg.inputs["Color"].default_value = (0.62, 0.66, 0.66, 1.0)
    bg.inputs["Strength"].default_value = 0.2
    scene.world = world

    r = scene.render
    r.engine = "CYCLES"
    r.resolution_x = int(round(dw * PX))
    r.resolution_y = int(round(dh * PX))
    r.resolution_percentage = PERCENT
    r.film_transparent = False
    r.use_persistent_data = False
    r.threads_mode = "FIXED"
    r.threads = 2
    c = scene.cycles
    c.device = "CPU"
    c.samples = SAMPLES
    c.use_adaptive_sampling = True
    c.adaptive_threshold = 0.006
    c.adaptive_min_samples = 0
    c.seed = SEED
    c.use_animated_seed = False
    c.use_denoising = False
    c.max_bounces = 4
    c.diffuse_bounces = 2
    c.glossy_bounces = 2
    c.transmission_bounces = 0
    c.transparent_max_bounces = 0
    c.volume_bounces = 0
    c.caustics_reflective = False
    c.caustics_refractive = False
    c.sample_clamp_indirect = 4.0
    c.blur_glossy = 0.5
    c.filter_width = 1.2
    c.use_auto_tile = True
    c.tile_size = 512
    scene.view_settings.view_transform = "Standard"
    scene.view_settings.look = "None"
    scene.view_settings.exposure = 0.0
    scene.view_settings.gamma = 1.0
    scene.display_settings.display_device = "sRGB"

    if BORDER is not None:
        r.use_border = True
        r.use_crop_to_border = True
        r.border_min_x = BORDER[0] / dw
        r.border_max_x = BORDER[2] / dw
        r.border_min_y = 1.0 - BORDER[3] / dh
        r.border_max_y = 1.0 - BORDER[1] / dh

    tmp = OUT + ".exr"
    r.image_settings.file_format = "OPEN_EXR"
    r.image_settings.color_depth = "32"
    r.image_settings.color_mode = "RGB"
    r.image_settings.exr_codec = "ZIP"
    r.filepath = tmp
    bpy.ops.render.render(write_still=True)

    img = bpy.data.images.load(tmp)
    w, h = img.size
    px = np.empty(w * h * 4, dtype=np.float32)
    img.pixels.foreach_get(px)
    px = px.reshape(h, w, 4)[::-1, :, :3]
    np.save(OUT, np.ascontiguousarray(px))
    os.remove(tmp)
    print("rendered", OUT, w, h)


main()
