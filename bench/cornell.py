"""The Cornell box of bench/path.sh, written once and given to both renderers.

    python3 bench/cornell.py > cornell.ray
        writes the box in qv's scene language;
    blender -b --factory-startup -P bench/cornell.py -- render OUT.exr SIZE SAMPLES THREADS [THRESHOLD]
        builds the same box in Blender and renders it with Cycles on the CPU into a linear EXR file
        (THREADS 0: all; THRESHOLD: Cycles' adaptive sampling with that noise threshold), printing
        "render-seconds S" (wall) and "render-cpu-seconds S" (the process's CPU time) of the render alone;
    blender -b --factory-startup -P bench/cornell.py -- compare A.exr B.exr
        prints "rmse R mean M" over the red, green and blue values of two pictures of one size (M is
        the mean of B).

Coordinates are qv's (y up, the open side towards +z); Blender's z is qv's y, so a point (x, y, z)
is placed at (x, -z, y) there, a rotation that keeps the handedness.
"""

import math
import sys

# Five walls, two boxes and a light, all Lambertian but the light. Colours are linear albedos;
# the light's colour is its emitted radiance.
MATERIALS = {
    "white": (0.73, 0.73, 0.73),
    "red": (0.63, 0.065, 0.05),
    "green": (0.14, 0.45, 0.091),
}
LIGHT = (12.0, 10.0, 8.0)
HOLE = 0.25  # the light fills the square |x|, |z| <= HOLE of the ceiling

# Quads as four corners; the light sits in a hole of the ceiling, so nothing lies behind it.
QUADS = [
    ("white", [(-1, 0, -1), (1, 0, -1), (1, 0, 1), (-1, 0, 1)]),  # floor
    ("white", [(-1, 0, -1), (-1, 2, -1), (1, 2, -1), (1, 0, -1)]),  # back
    ("red", [(-1, 0, 1), (-1, 2, 1), (-1, 2, -1), (-1, 0, -1)]),  # left
    ("green", [(1, 0, -1), (1, 2, -1), (1, 2, 1), (1, 0, 1)]),  # right
    # The ceiling around the hole: a strip in front, one behind, one to each side.
    ("white", [(-1, 2, HOLE), (1, 2, HOLE), (1, 2, 1), (-1, 2, 1)]),
    ("white", [(-1, 2, -1), (1, 2, -1), (1, 2, -HOLE), (-1, 2, -HOLE)]),
    ("white", [(-1, 2, -HOLE), (-HOLE, 2, -HOLE), (-HOLE, 2, HOLE), (-1, 2, HOLE)]),
    ("white", [(HOLE, 2, -HOLE), (1, 2, -HOLE), (1, 2, HOLE), (HOLE, 2, HOLE)]),
    ("light", [(-HOLE, 2, -HOLE), (HOLE, 2, -HOLE), (HOLE, 2, HOLE), (-HOLE, 2, HOLE)]),
]

# Boxes: centre, edge lengths, turn about the vertical axis in degrees.
BOXES = [
    ((0.35, 0.3, 0.35), (0.6, 0.6, 0.6), -17.0),
    ((-0.35, 0.6, -0.3), (0.6, 1.2, 0.6), 17.0),
]

EYE = (0.0, 1.0, 3.4)
HALF_ANGLE = 22.0  # half the vertical field of view, degrees


def qv_scene():
    lines = [
        "#version QRBKX417FALL2005",
        "// The Cornell box of bench/path.sh (written by bench/cornell.py): five Lambertian walls,",
        "// two boxes and an emissive square in the ceiling, no lights. Render with -p.",
        "#background 0 0 0",
        "#ambient 0 0 0",
        "#camera %g %g %g  0 0 -1  0 1 0  %g" % (EYE + (HALF_ANGLE,)),
    ]
    for name, (r, g, b) in MATERIALS.items():
        lines.append("#material -n %s -- 0 0 0  %g %g %g  0 0 0  0 0 0  0 0 1" % (name, r, g, b))
    lines.append("#material -n light -- 0 0 0  0 0 0  0 0 0  %g %g %g  0 0 1" % LIGHT)
    for name, corners in QUADS:
        a, b, c, d = corners
        for tri in ((a, b, c), (a, c, d)):
            lines.append("#triangle -m %s -- %s" % (name, "  ".join("%g %g %g" % p for p in tri)))
    for centre, size, turn in BOXES:
        lines.append("#group_begin --")
        lines.append("  #translate %g %g %g" % centre)
        lines.append("  #rotate %g 0 1 0" % turn)
        lines.append("  #box -m white -- 0 0 0  %g %g %g" % size)
        lines.append("#group_end")
    lines.append("#rayfile_end")
    return "\n".join(lines) + "\n"


def to_blender(p):
    x, y, z = p
    return (x, -z, y)


def blender_render(out, size, samples, threads, threshold):
    import time
    import bpy
    from mathutils import Vector

    bpy.ops.wm.read_factory_settings(use_empty=True)
    scene = bpy.context.scene
    scene.render.engine = "CYCLES"
    cycles = scene.cycles
    cycles.device = "CPU"
    cycles.samples = samples
    cycles.use_denoising = False
    cycles.use_adaptive_sampling = threshold is not None
    if threshold is not None:
        cycles.adaptive_threshold = threshold
        cycles.adaptive_min_samples = 0
    cycles.max_bounces = 8
    cycles.diffuse_bounces = 8
    cycles.glossy_bounces = 8
    cycles.transmission_bounces = 8
    cycles.transparent_max_bounces = 8
    cycles.sample_clamp_direct = 0.0
    cycles.sample_clamp_indirect = 0.0
    cycles.light_sampling_threshold = 0.0
    cycles.pixel_filter_type = "BOX"
    cycles.filter_width = 1.0
    cycles.seed = 0
    scene.render.resolution_x = size
    scene.render.resolution_y = size
    scene.render.resolution_percentage = 100
    scene.render.film_transparent = False
    if threads > 0:
        scene.render.threads_mode = "FIXED"
        scene.render.threads = threads
    scene.render.image_settings.file_format = "OPEN_EXR"
    scene.render.image_settings.color_depth = "32"
    scene.render.image_settings.exr_codec = "NONE"
    scene.view_settings.view_transform = "Standard"

    world = bpy.data.worlds.new("black")
    world.use_nodes = True
    world.node_tree.nodes["Background"].inputs["Strength"].default_value = 0.0
    scene.world = world

    def diffuse(name, colour):
        m = bpy.data.materials.new(name)
        m.use_nodes = True
        nodes = m.node_tree.nodes
        nodes.clear()
        bsdf = nodes.new("ShaderNodeBsdfDiffuse")
        bsdf.inputs["Color"].default_value = colour + (1.0,)
        bsdf.inputs["Roughness"].default_value = 0.0
        output = nodes.new("ShaderNodeOutputMaterial")
        m.node_tree.links.new(bsdf.outputs["BSDF"], output.inputs["Surface"])
        return m

    def emission(name, radiance):
        m = bpy.data.materials.new(name)
        m.use_nodes = True
        nodes = m.node_tree.nodes
        nodes.clear()
        strength = max(radiance)
        emit = nodes.new("ShaderNodeEmission")
        emit.inputs["Color"].default_value = tuple(c / strength for c in radiance) + (1.0,)
        emit.inputs["Strength"].default_value = strength
        output = nodes.new("ShaderNodeOutputMaterial")
        m.node_tree.links.new(emit.outputs["Emission"], output.inputs["Surface"])
        return m

    materials = {name: diffuse(name, colour) for name, colour in MATERIALS.items()}
    materials["light"] = emission("light", LIGHT)

    def add_mesh(name, vertices, faces, material):
        mesh = bpy.data.meshes.new(name)
        mesh.from_pydata(vertices, [], faces)
        mesh.materials.append(material)
        obj = bpy.data.objects.new(name, mesh)
        scene.collection.objects.link(obj)
        return obj

    for i, (name, corners) in enumerate(QUADS):
        add_mesh("quad%d" % i, [to_blender(p) for p in corners], [(0, 1, 2, 3)], materials[name])

    for i, (centre, size, turn) in enumerate(BOXES):
        hx, hy, hz = (s / 2 for s in size)
        # Corners in the box's own frame, turned about the vertical axis, then moved to the centre.
        corners = [(sx * hx, sy * hy, sz * hz) for sx in (-1, 1) for sy in (-1, 1) for sz in (-1, 1)]
        c, s = math.cos(math.radians(turn)), math.sin(math.radians(turn))
        placed = [
            to_blender((centre[0] + c * x + s * z, centre[1] + y, centre[2] - s * x + c * z))
            for x, y, z in corners
        ]
        # Index = 4 * ix + 2 * iy + iz.
        faces = [(0, 1, 3, 2), (4, 6, 7, 5), (0, 4, 5, 1), (2, 3, 7, 6), (0, 2, 6, 4), (1, 5, 7, 3)]
        add_mesh("box%d" % i, placed, faces, materials["white"])

    camera_data = bpy.data.cameras.new("camera")
    camera_data.sensor_fit = "VERTICAL"
    camera_data.angle = math.radians(2 * HALF_ANGLE)
    camera = bpy.data.objects.new("camera", camera_data)
    camera.location = to_blender(EYE)
    camera.rotation_mode = "QUATERNION"
    camera.rotation_quaternion = Vector(to_blender((0, 0, -1))).to_track_quat("-Z", "Y")
    scene.collection.objects.link(camera)
    scene.camera = camera

    scene.render.filepath = out
    wall = time.perf_counter()
    cpu = time.process_time()
    bpy.ops.render.render(write_still=True)
    print("render-seconds %.3f" % (time.perf_counter() - wall))
    print("render-cpu-seconds %.3f" % (time.process_time() - cpu))


def blender_compare(a_path, b_path):
    import bpy

    a = bpy.data.images.load(a_path)
    b = bpy.data.images.load(b_path)
    for image in (a, b):
        if image.file_format != "OPEN_EXR":
            image.colorspace_settings.name = "Non-Color"  # the bytes as linear values, as qv writes them
    if tuple(a.size) != tuple(b.size):
        print("sizes differ: %s %s" % (tuple(a.size), tuple(b.size)))
        sys.exit(1)
    pa = a.pixels[:]
    pb = b.pixels[:]
    total = 0.0
    mean = 0.0
    count = 0
    for i in range(0, len(pa), 4):
        for k in range(3):
            d = pa[i + k] - pb[i + k]
            total += d * d
            mean += pb[i + k]
            count += 1
    print("rmse %.6g mean %.6g" % (math.sqrt(total / count), mean / count))


def main():
    if "--" not in sys.argv:
        sys.stdout.write(qv_scene())
        return
    args = sys.argv[sys.argv.index("--") + 1 :]
    if args[0] == "render":
        out, size, samples, threads = args[1], int(args[2]), int(args[3]), int(args[4])
        threshold = float(args[5]) if len(args) > 5 else None
        blender_render(out, size, samples, threads, threshold)
    elif args[0] == "compare":
        blender_compare(args[1], args[2])
    else:
        sys.exit("unknown verb " + args[0])


main()
