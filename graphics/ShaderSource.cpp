#include "graphics/Shaders.h"

namespace talq {

// One source for every entry point; each is compiled with "#define ENTRY_<Name>" in front, and
// with LOOK (the look index Sky and Lit are built for; -1 for every other look), SHADOWS and
// PLAIN and PORTAL (1: Lit for plain surfaces or the portal frame and opening alone, see
// litProgramFor).
// Conventions (the context's clip control): NDC +y is row 0, depth runs 0..1 and is reversed
// for the world (near = 1), gl_FragCoord counts from the top left.
const char* const worldShaderSource = R"GLSL(
layout(std140, binding = 0) uniform FrameBlock {
    vec4 eye; vec4 rt; vec4 up; vec4 fw; vec4 top; vec4 low; vec4 fog; vec4 sun;
    vec4 door; vec4 axis; vec4 edge; vec4 params; vec4 light; vec4 lx; vec4 ly;
    vec4 focus; vec4 formation; vec4 finishParams;
};
layout(binding = 0) uniform sampler2D imageTex;
layout(binding = 1) uniform sampler2D bloomTex;
layout(binding = 2) uniform sampler2DShadow depthTex;
layout(binding = 3) uniform sampler2DArray posters;
layout(binding = 4) uniform sampler2D materialAtlas;
layout(binding = 5) uniform sampler2D alloySurface;
layout(binding = 6) uniform sampler2D femaleTraveller;
layout(binding = 7) uniform sampler2D maleTraveller;

float saturate(float x) { return clamp(x, 0.0, 1.0); }
vec3 saturate(vec3 x) { return clamp(x, 0.0, 1.0); }
int lookIndex() { return int(roundEven(fw.w)); }

float hash(vec2 p)
{
    vec3 q = fract(vec3(p.x, p.y, p.x) * vec3(0.1031, 0.1030, 0.0973));
    q += dot(q, q.yzx + 33.33);
    return fract((q.x + q.y) * q.z);
}

float noise(vec2 p)
{
    vec2 i = floor(p);
    vec2 u = fract(p);
    u = u * u * (3.0 - 2.0 * u);
    return mix(mix(hash(i), hash(i + vec2(1.0, 0.0)), u.x), mix(hash(i + vec2(0.0, 1.0)), hash(i + vec2(1.0, 1.0)), u.x), u.y);
}

float fractal(vec2 p)
{
    return 0.53 * noise(p) + 0.26 * noise(2.1 * p + 6.0) + 0.14 * noise(4.3 * p) + 0.07 * noise(8.5 * p);
}

// Derivatives exist in fragment entries only.
#if !defined(ENTRY_MeshVS) && !defined(ENTRY_Full) && !defined(ENTRY_Shadow)
float grid(float x, float w)
{
    float a = max(0.0001, fwidth(x));
    return saturate((w - abs(fract(x + 0.5) - 0.5)) / a + 0.55) * saturate(1.35 - 2.0 * a);
}

float grid2(vec2 x, float w) { return max(grid(x.x, w), grid(x.y, w)); }
#endif

vec3 behindGlove(vec3 c)
{
    if (low.w > 0.0)
        c = mix(c, vec3(0.016, 0.048, 0.086) + min(c, vec3(1.0)) * vec3(0.065, 0.09, 0.14), low.w);
    return c;
}

float shadowAt(vec3 p, vec3 n)
{
#if SHADOWS
    if (focus.w <= 0.0)
        return 1.0;
    vec3 d = p + 0.016 * n - focus.xyz;
    float u = dot(d, lx.xyz) / lx.w;
    float v = dot(d, ly.xyz) / lx.w;
    float r = 0.5 - dot(d, light.xyz) / 150.0 - 0.00039;
    float fade = saturate((1.0 - max(abs(u), abs(v))) * 7.0);
    vec2 t = vec2(0.5 + u * 0.5, 0.5 - v * 0.5);
    float o = 1.2 / 1536.0;
    float s = texture(depthTex, vec3(t, r)) + texture(depthTex, vec3(t + vec2(o, o), r)) +
              texture(depthTex, vec3(t + vec2(-o, o), r)) + texture(depthTex, vec3(t + vec2(o, -o), r)) +
              texture(depthTex, vec3(t + vec2(-o, -o), r));
    return mix(1.0, s / 5.0, fade * focus.w);
#else
    return 1.0;
#endif
}

// ---------------------------------------------------------------------------------------------
#ifdef ENTRY_Full
out vec2 uv;
void main()
{
    uv = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    gl_Position = vec4(2.0 * uv.x - 1.0, 1.0 - 2.0 * uv.y, 0.0, 1.0);
}
#endif

// ---------------------------------------------------------------------------------------------
#ifdef ENTRY_MeshVS
layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec3 inNormal;
layout(location = 2) in vec4 inColour;
layout(location = 3) in float inMaterial;
out vec3 worldPos;
out vec3 worldNormal;
out vec3 vertexColour;
flat out int material;
out vec3 bary;
out gl_PerVertex { vec4 gl_Position; float gl_ClipDistance[1]; };
// The depth pre-pass and the Lit pass must place every vertex at the same depth.
invariant gl_Position;
void main()
{
    vec3 p = inPosition;
    vec3 a = p - eye.xyz;
    int look = lookIndex();
    if (look == -7)
        gl_Position = vec4(edge.x + p.x * rt.w, edge.y + (p.y - 0.973) * up.w, 0.55 - 0.21 * p.z, 1.0);
    else
        gl_Position = vec4(dot(a, rt.xyz) / rt.w, dot(a, up.xyz) / up.w, 0.00004, dot(a, fw.xyz));
    worldPos = p;
    worldNormal = inNormal;
    material = int(inMaterial);
    int corner = gl_VertexID % 3;
    bary = vec3(float(corner == 0), float(corner == 1), float(corner == 2));
    vertexColour = inColour.bgr;
    int base = material & 63;
    if (base == 61 || base == 62) {
        vec2 tuv = vec2(inColour.r + 256.0 * inColour.g, inColour.b + 256.0 * inColour.a) / 257.0;
        int info = int(roundEven(fract(inMaterial) * 512.0));
        vertexColour = vec3(tuv, float(info & 63));
        int region = info >> 6;
        bary = vec3(region == 4 ? -1.0 : float(region == 1), float(region == 2), region == 5 ? -1.0 : float(region == 3));
    }
    float clip = 1.0;
    if (params.z > 0.0)
        clip = p.z - sun.w + 0.0002;
    if (look == 22) {
        if (params.z < 0.0)
            clip = p.y + 0.395;
        else if (params.z > 0.0)
            clip = (p.z + p.x) * 0.70710678 - sun.w * 1.41421356 + 0.002;
    }
    gl_ClipDistance[0] = clip;
}
#endif

// ---------------------------------------------------------------------------------------------
#ifdef ENTRY_Shadow
layout(location = 0) in vec3 inPosition;
layout(location = 3) in float inMaterial;
void main()
{
    vec3 d = inPosition - focus.xyz;
    gl_Position = vec4(dot(d, lx.xyz) / lx.w, dot(d, ly.xyz) / lx.w, 0.5 - dot(d, light.xyz) / 150.0, 1.0);
    if (lookIndex() == 22 && ((int(inMaterial) & 63) == 2 || inPosition.y > 95.0))
        gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
}
#endif

// ---------------------------------------------------------------------------------------------
#ifdef ENTRY_Sky
in vec2 uv;
layout(location = 0) out vec4 target;

float starLayer(vec3 v, float scale, float density)
{
    vec2 q = vec2(atan(v.x, v.z) * scale, v.y * scale * 1.6);
    vec2 c = floor(q);
    float h = hash(c);
    vec2 f = fract(q) - 0.5 - (vec2(hash(c + 7.1), hash(c + 3.3)) - 0.5) * 0.6;
    float twinkle = 0.6 + 0.4 * sin(eye.w * (1.0 + 3.0 * h) + h * 40.0);
    return step(1.0 - density, h) * smoothstep(0.1, 0.0, length(f)) * twinkle;
}

vec2 cloudPlane(vec3 v) { return v.xz / max(v.y + 0.12, 0.04); }

// Sun disc, glow and a faint ring around it.
vec3 sunDisc(vec3 v, vec3 dir, float size)
{
    float d = length(v - dir);
    float disc = smoothstep(size, size * 0.8, d);
    float ring = 0.12 * smoothstep(0.018, 0.0, abs(d - size * 2.2));
    return sun.rgb * (disc * 1.6 + 0.45 * exp(-4.5 * d) * 0.5 + ring);
}

// A planet at direction dir of angular radius r with a fractal surface and a tilted ring.
vec4 planet(vec3 v, vec3 dir, float r, vec3 tint)
{
    vec3 e1 = normalize(cross(vec3(0.0, 1.0, 0.0), dir));
    vec3 e2 = cross(dir, e1);
    vec2 q = vec2(dot(v - dir, e1), dot(v - dir, e2)) / r;
    float inside = smoothstep(1.0, 0.97, length(q));
    float z = sqrt(max(0.0, 1.0 - dot(q, q)));
    float shade = saturate(dot(vec3(q, z), normalize(vec3(-0.6, 0.5, 0.6))));
    vec3 surface = tint * (0.35 + 0.65 * fractal(q * 3.0 + vec2(eye.w * 0.01, 0.0))) * (0.15 + 0.85 * shade);
    vec2 rq = vec2(q.x, (q.y + 0.3 * q.x) * 3.4);
    float rr = length(rq);
    float ring = smoothstep(1.35, 1.45, rr) * smoothstep(2.1, 1.95, rr) * (0.55 + 0.45 * noise(vec2(rr * 20.0, 0.0)));
    ring *= 1.0 - inside * step(0.0, rq.y);
    return vec4(surface * inside + tint * ring * 0.6, max(inside, ring * 0.7));
}

// The ID card backdrop: an enamel plate with brass dust outside, an orbit ring and a pool of
// light with the two boot shadows. The plate's rim is a faint lighter bevel of its own enamel:
// the card's texts run across it.
vec4 cardBackdrop(vec2 p)
{
    if (sun.w > 0.0)
        return vec4(0.0);
    vec2 q = vec2((p.x - edge.x) / rt.w, -(p.y - edge.y) / up.w) * 231.0;
    vec2 a = abs(q);
    float plate = step(a.x, 510.0) * step(a.y, 346.0) * step(a.x + a.y, 624.0);
    float border = plate * (1.0 - step(a.x, 498.0) * step(a.y, 334.0) * step(a.x + a.y, 607.0));
    vec3 c = vec3(0.012, 0.03, 0.07) + vec3(0.5, 0.36, 0.13) * step(0.994, hash(floor(gl_FragCoord.xy * 0.5))) * 0.6;
    vec3 enamel = mix(vec3(0.05, 0.1, 0.2), vec3(0.09, 0.17, 0.3), 1.0 - a.y / 346.0) * (0.9 + 0.1 * noise(q * 0.05));
    c = mix(c, enamel, plate) + border * vec3(0.035, 0.055, 0.09);
    float orbit = smoothstep(0.004, 0.0, abs(length(vec2(q.x, q.y * 2.6) / 231.0) - 0.935));
    c += orbit * vec3(0.2, 0.32, 0.45) * 0.5;
    // Light pool at the feet (world y 0 sits 0.973 m below the centre line).
    vec2 feet = vec2(q.x, q.y - 0.973 * 231.0);
    float pool = exp(-dot(feet / vec2(190.0, 42.0), feet / vec2(190.0, 42.0)));
    float shadow = 1.0;
    for (int i = 0; i < 2; ++i) {
        vec3 boot = i == 0 ? lx.xyz : ly.xyz;
        vec2 d = (feet - vec2(boot.x * 231.0, -boot.z * 40.0)) / vec2(34.0, 9.0);
        shadow *= 1.0 - 0.55 * exp(-dot(d, d));
    }
    vec3 poolColour = mix(vec3(0.55, 0.7, 0.85), sun.rgb, 0.07);
    c += plate * pool * poolColour * 0.35 * shadow;
    return vec4(c, 1.0);
}

vec3 skyColour(vec2 p)
{
    vec3 v = normalize(fw.xyz + rt.xyz * p.x * rt.w + up.xyz * p.y * up.w);
    int look = lookIndex();
    float t = eye.w;
#if LOOK == -1
    if (look == -8)
        return vec3(0.009, 0.024, 0.042) + vec3(0.021, 0.092, 0.116) * pow(saturate(v.z), 9.0);
#endif
    float h = max(v.y, 0.0);
    vec3 c = mix(low.rgb, top.rgb, 1.0 - exp(-3.8 * h));
    vec3 sd = normalize(look == 4 ? vec3(0.11, 0.175, 1.0) : vec3(-0.44, 0.39, 1.0));
    vec2 cp = cloudPlane(v);
    float above = smoothstep(-0.02, 0.08, v.y);
#if LOOK == 21
    {
        float band = exp(-5.4 * abs(v.y));
        float cloud = fractal(cp * 0.35 + vec2(t * 0.011, t * 0.004));
        c = mix(c, mix(top.rgb, low.rgb, cloud), band * 0.6);
        c += sun.rgb * 0.1 * pow(max(dot(v, sd), 0.0), 18.0);
        c += vec3(0.75, 0.85, 1.0) * (starLayer(v, 60.0, 0.08) + 0.6 * starLayer(v, 140.0, 0.06)) * saturate(v.y * 5.0);
    }
#elif LOOK == 28
    {
        c = mix(mix(low.rgb, vec3(1.0, 0.78, 0.5), 0.35), top.rgb, saturate(pow(h, 0.6)));
        float cloud = smoothstep(0.45, 0.8, fractal(cp * 0.28 + vec2(t * 0.02, 0.0)));
        c = mix(c, vec3(1.0, 0.97, 0.93), cloud * above * 0.75);
        c += sun.rgb * (0.3 * pow(max(dot(v, sd), 0.0), 60.0) + 0.15 * pow(max(dot(v, sd), 0.0), 6.0));
        if (v.y < 0.0) {
            vec2 sp = v.xz / min(v.y - 0.02, -0.02);
            float wave = fractal(sp * 0.6 + vec2(t * 0.05, t * 0.03));
            vec3 sea = mix(vec3(0.02, 0.45, 0.52), vec3(0.35, 0.95, 0.9), wave);
            c = mix(c, sea, smoothstep(0.0, -0.03, v.y));
        }
    }
#elif LOOK == 18
    {
        c = mix(mix(low.rgb, vec3(1.0, 0.76, 0.38), 0.4), top.rgb, saturate(pow(h, 0.7)));
        float cloud = smoothstep(0.5, 0.85, fractal(cp * 0.3 + vec2(t * 0.008, 0.0)));
        c = mix(c, vec3(1.0, 0.88, 0.7), cloud * above * 0.6);
        c += sunDisc(v, normalize(vec3(-0.27, 0.34, 1.0)), 0.09) * vec3(1.0, 0.8, 0.5);
    }
#elif LOOK == 9
    {
        c = mix(fog.rgb, top.rgb, saturate(h * 1.6));
        c += vec3(0.8, 0.85, 1.0) * (starLayer(v, 55.0, 0.1) + 0.7 * starLayer(v, 120.0, 0.08)) * saturate(v.y * 6.0);
        vec4 pl = planet(v, normalize(vec3(0.035, 0.318, 1.0)), 0.232, vec3(0.95, 0.62, 0.4));
        c = mix(c, pl.rgb, pl.a);
    }
#else
    {
        float cloud = fractal(vec2(cp.x * 0.2 + t * 0.006, cp.y * 0.9));
        vec3 cloudColour = mix(low.rgb, sun.rgb, 0.35);
        if (look == 4)
            cloudColour *= vec3(1.25, 0.6, 0.45);
        c = mix(c, cloudColour, smoothstep(0.45, 0.8, cloud) * above * 0.6 * exp(-2.5 * h));
        float size = look == 4 ? 0.139 : look == 13 ? 0.115 : 0.042;
        c += sunDisc(v, sd, size);
#if LOOK == -1
        if (look == 4) {
            vec4 pl = planet(v, normalize(vec3(-0.5, 0.3, 1.0)), 0.12, vec3(0.8, 0.4, 0.3));
            c = mix(c, pl.rgb, pl.a);
        }
#endif
    }
#endif
    return c;
}

void main()
{
    vec2 p = vec2(2.0 * uv.x - 1.0, 1.0 - 2.0 * uv.y);
#if LOOK == -1
    if (lookIndex() == -7) {
        vec4 card = cardBackdrop(p);
        target = vec4(behindGlove(card.rgb), card.a);
        return;
    }
#endif
    target = vec4(behindGlove(skyColour(p)), 1.0);
}
#endif

// ---------------------------------------------------------------------------------------------
#ifdef ENTRY_Lit
// Built three times: in full; with PLAIN for plain surfaces (codes up to 21 without flags, but
// for the portal frame 8, the opening 9 and the hologram grid 20); with PORTAL for the frame and
// the opening without flags. The short ones leave out every block their surfaces never reach.
// PLAIN_MATERIAL narrows a plain program, or the full one for a code from 22 up without flags,
// to one code.
in vec3 worldPos;
in vec3 worldNormal;
in vec3 vertexColour;
flat in int material;
in vec3 bary;
layout(location = 0) out vec4 target;

vec3 P;       // world position
vec3 N;       // viewer-facing unit normal
vec3 V;       // unit vector to the eye
float dist;   // eye distance
int look;

float rimPower(float e) { return pow(1.0 - abs(dot(N, V)), e); }
float specular(vec3 l, float e) { return pow(saturate(dot(N, normalize(V + l))), e); }
float luminance(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }

vec3 fogged(vec3 c, float exponent, float scale)
{
    float f = (1.0 - exp(-pow(dist * fog.w, exponent))) * scale;
    if (look == 0)
        f = max(f, smoothstep(70.0, 122.0, dist));
    return mix(c, fog.rgb, saturate(f));
}

// Lit from a key light with sun shadows plus a sky ambient: the shared core of the World blocks.
vec3 keyLit(vec3 al, vec3 key, vec3 keyColour, vec3 ambient, float shadow)
{
    return al * (ambient * (0.83 + 0.17 * N.y) + keyColour * saturate(dot(N, key)) * shadow);
}

// Studio lighting of props: key light, highlight and rim.
vec3 studioLit(vec3 al, vec3 l)
{
    return pow(al, vec3(1.38)) * (0.41 + 0.76 * dot(N, l)) + 0.44 * specular(l, 26.0) + 0.29 * rimPower(2.0) * al;
}

vec3 cameraLight(vec3 a) { return normalize(rt.xyz * a.x + up.xyz * a.y + fw.xyz * a.z); }

// Luminous points of the planetarium dome.
float starLike(vec3 p) { return step(0.97, hash(floor(p.xz * 3.0 + p.y * 5.0))) + 0.25 * noise(p.xz * 0.5 + p.y); }

// Portal opening border strip and the dark swirl seen from behind.
float portalBorder(vec2 q)
{
    float d = min(min(1.16 - abs(q.x), q.y + 0.02), 3.24 - q.y);
    return smoothstep(0.07, 0.0, abs(d));
}

vec3 travellerTextured(int m, vec3 al)
{
    vec2 tuv = vertexColour.xy;
    int packedInfo = int(vertexColour.z + 0.5);
    vec3 tex = m == 61 ? texture(femaleTraveller, tuv).rgb : texture(maleTraveller, tuv).rgb;
    const vec3 dyes[8] = vec3[8](vec3(1.0), vec3(1.19, 1.42, 1.56), vec3(0.71, 1.67, 1.08), vec3(1.34, 1.62, 0.75),
                                 vec3(2.46, 1.31, 0.65), vec3(2.39, 1.0, 1.03), vec3(1.71, 1.1, 1.52), vec3(0.66, 0.78, 0.83));
    const vec3 hairs[8] = vec3[8](vec3(73, 216, 255), vec3(83, 125, 255), vec3(85, 255, 190), vec3(255, 196, 90),
                                  vec3(255, 112, 88), vec3(255, 100, 178), vec3(181, 136, 255), vec3(231, 250, 255));
    float glass = max(bary.x, 0.0);
    float palm = max(bary.y, 0.0);
    float hair = max(bary.z, 0.0);
    float cloth = smoothstep(0.015, 0.09, tex.b - tex.r) * (1.0 - smoothstep(0.22, 0.4, tex.g));
    tex = mix(tex, tex * dyes[packedInfo & 7], cloth);
    int tone = (packedInfo >> 3) & 7;
    if (tone > 0)
        tex = mix(tex, hairs[tone] / 255.0 * (0.4 + 0.8 * luminance(tex)), hair * 0.8);
    tex = mix(tex, mix(vec3(0.029, 0.047, 0.083), tex, smoothstep(0.3, 0.6, luminance(tex))), glass);
    vec3 key = cameraLight(vec3(-0.51, 0.77, -0.61));
    vec3 kick = cameraLight(vec3(0.69, 0.37, 0.54));
    vec3 fill = cameraLight(vec3(-0.8, 0.1, -0.3));
    vec3 c = tex * (0.34 + 0.62 * saturate(dot(N, key)) + vec3(1.0, 0.64, 0.29) * 0.3 * saturate(dot(N, kick)) +
                    vec3(0.21, 0.66, 1.0) * 0.22 * saturate(dot(N, fill)));
    c += specular(key, mix(31.0, 94.0, glass)) * (0.08 + 0.5 * glass);
    c += glass * 0.25 * smoothstep(0.02, 0.0, abs(dot(N, up.xyz) - 0.35)) * vec3(0.6, 0.8, 1.0);
    c += palm * vec3(0.1, 0.85, 1.0) * 0.9;
    return c;
}

// The Classic Traveller's parts, material::matteCloth (50) .. suitBrightGlow (57).
vec3 suitMaterial(int m, vec3 al)
{
    if (m == 56 || m == 57) // material::suitGlow, suitBrightGlow
        return pow(al, vec3(1.68)) * (m == 56 ? 1.09 : 1.18) + 0.012;
    vec3 key = cameraLight(vec3(-0.51, 0.77, -0.61));
    vec3 side = cameraLight(vec3(0.69, 0.37, 0.54));
    float diffuse = saturate(dot(N, key));
    if (m == 55) { // material::darkGlass
        float band = smoothstep(0.12, 0.0, abs(reflect(-V, N).y - 0.25));
        return vec3(0.02, 0.04, 0.09) + band * vec3(0.35, 0.5, 0.7) + rimPower(3.0) * vec3(1.0, 0.62, 0.29) * 0.5;
    }
    vec3 c = al * (0.46 + 0.55 * diffuse + 0.17 * (0.5 + 0.5 * N.y)) + vec3(0.51, 0.69, 1.0) * 0.12 * saturate(dot(N, side)) * al;
    vec3 r = reflect(-V, N);
    if (m == 52)
        c = al * (0.3 + 0.5 * diffuse) + vec3(1.0, 0.62, 0.29) * (0.35 + 0.35 * sin(r.y * 14.0)) * 0.5 + specular(key, 40.0) * 0.6;
    else if (m == 51)
        c += specular(key, 60.0) * 0.55 + vec3(0.51, 0.69, 1.0) * rimPower(3.0) * 0.25;
    else if (m == 53) {
        float scan = 0.5 + 0.5 * cos(485.0 * P.y + 1.26 * eye.w);
        c = al * (0.9 + 0.5 * floor(scan * 4.0) / 4.0) + 0.05;
    }
    c += rimPower(2.0) * (m == 54 ? 0.17 : 0.048) * vec3(1.0, 0.62, 0.29);
    return c;
}

vec4 surfaceColour()
{
    P = worldPos;
    vec3 toEye = eye.xyz - P;
    dist = length(toEye);
    V = toEye / max(dist, 0.00001);
    N = worldNormal * inversesqrt(max(dot(worldNormal, worldNormal), 1e-12));
    if (dot(N, V) < 0.0)
        N = -N;
    vec3 al = vertexColour;
#if LOOK >= 0
    look = LOOK; // the program is only drawn with its own look
#else
    look = lookIndex();
#endif
    float t = eye.w;
#ifdef PLAIN_MATERIAL
    int m = PLAIN_MATERIAL; // one code: every other code's shading folds away
#else
    int m = material;
#endif
    bool ownBody = false;
    bool explorer = false;
    bool portalBuilt = false;
#if !PLAIN && !PORTAL
    // The effect flags (material::dissolveFlag, travellerRevealFlag, portalRevealFlag; the
    // codes are geometry/Materials.h), then the base code.
    if (m >= 256) { ownBody = true; m -= 256; }
    if (m >= 128) { explorer = true; m -= 128; }
    if (m >= 64) { portalBuilt = true; m -= 64; }
    float px = hash(gl_FragCoord.xy);
#endif

    // Atlas finish.
    float atlasLum = 0.5;
#if !PORTAL
    if (look >= 0 && m <= 22 && m != 6 && m != 8 && m != 9 && m != 20 && finishParams.y > 0.0) {
        vec3 an = abs(N);
        vec2 auv = (an.y >= an.x && an.y >= an.z) ? P.xz : (an.x >= an.z ? P.zy : P.xy);
        auv *= finishParams.x;
        vec2 q = abs(fract(auv / 2.0) * 2.0 - 1.0);
        float quadrant = (abs(N.y) < 0.65 || m == 2 || m == 12 || m == 18 || m == 19 || m == 21) ? 1.0 : 0.0;
        float size = finishParams.w > 0.5 ? 1.0 : 0.5;
        vec2 point = (quadrant * (1.0 - finishParams.w) + 0.018 + 0.964 * q) * size;
        vec3 atlas = textureGrad(materialAtlas, point, dFdx(auv * size), dFdy(auv * size)).rgb;
        if (m == 7)
            atlas = mix(atlas, textureGrad(alloySurface, point, dFdx(auv * size), dFdy(auv * size)).rgb, 0.38);
        atlasLum = luminance(atlas);
        al *= 1.0 + finishParams.y * (1.0 - smoothstep(16.0, 56.0, dist)) * 1.22 * (atlas - 0.5);
        al += finishParams.z * specular(light.xyz, 27.0) * (0.07 + 0.38 * atlasLum) * sun.rgb;
    }
#endif

#if !PLAIN && !PORTAL
    if (m >= 40 && m <= 46) // material::firstPoster + World
        return vec4(texture(posters, vec3(worldNormal.xy + 0.5, float(m - 40))).rgb * al.r * 1.07, 1.0);

    // Flags: own-body screen-door fade, the explorer's materialise cut, the portal-built reveal.
    if ((ownBody || explorer) && light.w < 0.999 && light.w < px)
        discard;
    vec3 edgeGlow = vec3(0.0);
    if (explorer && formation.w > 0.0) {
        float c = formation.x - P.y + 0.06 * px;
        if (c < 0.0)
            discard;
        if (c < 0.025)
            edgeGlow = vec3(0.56, 2.2, 2.7);
    }
    if (portalBuilt) {
        float f = formation.y - (P.y - door.y) + 0.106 * px;
        if (f < 0.0)
            discard;
        if (f < 0.043)
            edgeGlow = edge.rgb * 2.43 + 0.27;
    }
    if (edgeGlow != vec3(0.0))
        return vec4(edgeGlow, 1.0);

    if (m == 59) // material::unlit
        return vec4(al * (al.r > 0.8 ? 1.45 : 1.0), 1.0);
    bool figure = (m >= 50 && m <= 58) || m == 61 || m == 62;
    if (look == -7 && formation.w > 0.0 && figure && P.y > formation.x) {
        float g = grid2(P.xy * 22.0, 0.05);
        return vec4(vec3(0.12, 0.85, 1.1) * (0.18 + g), 1.0);
    }
    if (m == 61 || m == 62) // material::texturedFemale, texturedMale
        return vec4(travellerTextured(m, al), 1.0);
    if (m >= 50 && m <= 58) // material::matteCloth .. suitBrightGlow
        return vec4(suitMaterial(m, al), 1.0);
    vec3 studioKey = normalize(vec3(-0.32, 0.8, -0.61));
    if (m == 37) { // material::risingGloss
        float lift = saturate((P.y - door.y) / 3.275);
        return vec4(fogged(studioLit(al, studioKey) * (0.7 + 0.6 * lift) + specular(studioKey, 60.0) * 0.3, 1.42, 1.0), 1.0);
    }
    if (m == 35 || m == 36) { // material::grainedMatt
        vec3 c = al * (0.5 + 0.45 * saturate(dot(N, studioKey))) * (0.92 + 0.08 * hash(floor(P.xz * 160.0)));
        return vec4(fogged(c + vec3(0.091, 0.32, 0.39) * rimPower(3.0), 1.42, 1.0), 1.0);
    }
    if (m == 32) { // material::gold
        vec3 r = reflect(-V, N);
        float strips = smoothstep(0.6, 1.0, sin(r.y * 11.0 + r.x * 3.0));
        vec3 c = vec3(1.0, 0.59, 0.12) * (0.28 + 0.5 * saturate(dot(N, studioKey)) + 0.9 * specular(studioKey, 34.0) + 0.5 * strips);
        return vec4(fogged(c, 1.42, 1.0), 1.0);
    }
    if (m == 33) // material::voxInk
        return vec4(al * 0.42, max(al.r, max(al.g, al.b)) > 0.0 ? 1.0 : 0.0);
    if (m == 31) // material::enamel
        return vec4(al * (0.52 + 0.54 * saturate(dot(N, vec3(-0.38, 0.76, -0.52)))) + 0.084 * rimPower(4.0), 1.0);
#endif

    // Portal-local co-ordinates: x across, y up from the base, dz in front.
    vec3 rel = P - door.xyz;
    vec2 pq = vec2(dot(rel, axis.xyz), rel.y);
    float dz = dot(rel, vec3(-axis.z, 0.0, axis.x));
#if !PLAIN
    float outside = max(abs(pq.x) - 1.16, max(pq.y - 3.24, -0.02 - pq.y));
    float along = pq.y + abs(pq.x) * 1.3;
#endif
    vec3 r = reflect(-V, N);

    // Every branch of a software rasteriser runs for every pixel, so the pixel computes one
    // fractal, with the argument its material and World need.
    vec2 np = P.xz * 0.5 + vec2(t * 0.12, t * 0.07);
#if !PLAIN
    if (m == 9)
        np = pq * 2.0 + t * 0.2;
    else if (m == 8)
        np = vec2(along * 3.0, outside * 6.0) + vec2(t * 0.4, 0.0);
    else
#endif
    if (m == 5)
        np = 1.33 * P.xz + 0.13 * t;
    else if (m == 11)
        np = 0.51 * P.xz;
    else if (m == 12)
        np = P.xz * 0.7 + P.y * 0.3;
    else if (m == 21)
        np = 0.082 * P.xz;
#if LOOK == 28
    // The open sea far out takes the sky's own sea pattern, so the two meet without a seam.
    vec3 seaDir = -V;
    bool openSea = m == 6 && P.y < -1.0;
    bool farSea = openSea && length(P.xz) > 150.0;
    if (farSea)
        np = seaDir.xz / min(seaDir.y - 0.02, -0.02) * 0.6 + vec2(t * 0.05, t * 0.03);
    else if (m == 6)
        np = P.xz * 0.8 + vec2(t * 0.3, t * 0.2);
#elif LOOK == 29
    if (m == 1 || m == 13 || m == 19)
        np = P.xz * 0.6 + noise(P.xz * 0.25) * 2.0;
#elif LOOK == 9
    // The water court: on the fall's sides the pattern runs down round the column.
    if (m == 6 && abs(N.y) < 0.5)
        np = vec2(atan(P.z, P.x) * 5.0, P.y * 0.7 + t * 2.6);
#elif LOOK == 27
    if (m != 5 && m != 21)
        np = P.xz * 0.3 + r.xz * 2.0;
#elif LOOK == 18
    float lip = abs(P.x) < 4.55 ? 23.85 : (P.x > 0.0 ? 16.7 : 11.4);
    float age = sqrt(max(0.0, (lip - P.y) * 0.204));
    if (m == 6)
        np = abs(N.y) < 0.5 ? vec2(P.x * 3.0 + P.z * 3.0, age * 6.0 - t * 2.2) : P.xz * 0.7 + t * 0.1;
    else if (m == 13 || m == 18 || m == 21 || m == 11 || m == 19)
        np = P.xz * 0.35 + vec2(t * 0.05, 0.0);
#endif
    float fr = fractal(np);

#if !PLAIN
#if !PORTAL
    if (look == -8 || explorer) {
        if (m == 3 || m == 4)
            return vec4(al * (m == 3 ? 1.42 : 2.07) + 0.02, 1.0);
        if (m == 30) {
            vec3 r = reflect(-V, N);
            return vec4(al * 0.2 + vec3(0.05, 0.22, 0.45) * smoothstep(-0.2, 0.8, r.y) + 0.6 * specular(normalize(vec3(-0.43, 0.73, -0.62)), 50.0), 1.0);
        }
        vec3 key = normalize(vec3(-0.43, 0.73, -0.62));
        vec3 c = pow(al, vec3(1.27)) * (0.38 + 0.7 * saturate(dot(N, key))) + 0.25 * specular(key, 30.0);
        if (explorer)
            c *= 0.76;
        c *= 0.64 + 0.36 * smoothstep(0.0, 0.32, P.y - (explorer ? formation.z : 0.0));
        c += mix(vec3(0.1, 0.8, 1.0), vec3(0.6, 0.3, 1.0), saturate(N.y * 0.5 + 0.5)) * rimPower(3.0) * 0.45;
        return vec4(c, 1.0);
    }

    if (m >= 22) {
        if (m == 22) // material::unlitTranslucent
            return vec4(al, 0.99);
        if (m == 24) // material::unlitGlow
            return vec4(al * 1.78 + 0.018, 1.0);
        if (m == 25) { // material::draftingPaper
            float g = max(grid2(P.xz / 31.0 * 100.0, 0.02) * 0.4, grid2(P.xz * 100.0 / 31.0 / 5.0, 0.02));
            return vec4(fogged(vec3(0.012, 0.03, 0.07) + vec3(0.06, 0.16, 0.28) * g, 1.42, 1.0), 1.0);
        }
        return vec4(fogged(studioLit(al, studioKey), 1.42, 1.0), 1.0);
    }

    if (m == 20) { // material::hologram
        vec3 e = eye.xyz - N * dot(eye.xyz - P, N);
        float r = length(P - e);
        if (r > 0.62)
            discard;
        vec3 an = abs(N);
        vec2 g = (an.y >= an.x && an.y >= an.z) ? P.xz : (an.x >= an.z ? P.zy : P.xy);
        float strength = grid2(g * 12.0, 0.05) * (1.0 - r / 0.62);
        if (strength < 0.115)
            discard;
        return vec4(vec3(0.031, 0.25, 0.62) + vec3(0.32, 1.39, 1.94) * strength, 1.0);
    }
#endif

    if (m == 9) { // material::portalSurface
        float front = formation.y - pq.y;
        vec3 c;
        if (edge.w < 0.0) {
            float a = atan(pq.y - 1.62, pq.x) + t * 0.9 - length(pq - vec2(0.0, 1.62)) * 2.4;
            c = vec3(0.02, 0.03, 0.06) + edge.rgb * 0.12 * (0.5 + 0.5 * sin(a * 5.0)) * fr;
        } else {
            vec2 ripple = vec2(sin(pq.y * 14.0 - t * 6.0), cos(pq.x * 13.0 + t * 5.0)) * exp(-abs(front) * 3.5) * 9.0;
            c = texture(imageTex, (gl_FragCoord.xy + ripple) * params.xy).rgb;
        }
        c += edge.rgb * portalBorder(pq) * 1.6;
        return vec4(c, 1.0);
    }

    if (m == 8) { // material::portalFrame
        float veins = smoothstep(0.55, 0.75, fr);
        float core = smoothstep(0.03, 0.0, abs(outside - 0.082));
        float pulse = pow(0.5 + 0.5 * sin(along * 5.0 - t * 4.0), 6.0);
        vec3 c = al * 0.25 + edge.rgb * (veins * 0.8 + core * 1.7 + pulse * 0.7) * (1.0 + 0.65 * exp(-7.0 * axis.w));
        return vec4(fogged(c, 1.42, 1.0), 1.0);
    }
#endif
#if PORTAL
    return vec4(0.0);
#else

    float shadow = shadowAt(P, N);

#if LOOK == 28
    // Zirivivide Vuverada: a sunlit glass-roofed clinic.
    if (look == 28 && m <= 21) {
        vec3 honey = vec3(1.0, 0.72, 0.33);
        vec3 day = vec3(0.53, 0.81, 1.0);
        vec3 key = normalize(vec3(-0.56, 0.92, -0.47));
        vec2 roof = P.xz + key.xz / key.y * (7.5 - P.y);
        float panes = step(0.08, fract(roof.x / 1.75)) * step(0.08, fract(roof.y / 2.65));
        float sunlit = shadow * mix(0.35, 1.0, P.y < 7.4 ? panes : 1.0);
        vec3 c = keyLit(al, key, honey * 1.05, day * 0.55, sunlit);
        if (m == 2) {
            c = mix(day * 0.9, vec3(1.0), 0.25 * smoothstep(0.5, 0.9, r.y)) + honey * 0.2 * specular(key, 40.0);
        } else if (m == 21) {
            // Enamel panels 1.5 m wide in courses of 1.1 m, their seams shaded, each panel a
            // little warmer or paler than the next.
            vec2 w = vec2(dot(P.xz, vec2(-N.z, N.x)), P.y);
            vec2 cell = floor(w / vec2(1.5, 1.1));
            vec2 f = abs(fract(w / vec2(1.5, 1.1)) - 0.5);
            float seam = abs(N.y) < 0.3 ? max(smoothstep(0.47, 0.5, f.x), smoothstep(0.45, 0.5, f.y)) : 0.0;
            vec3 enamel = vec3(1.0, 0.86, 0.2) * (0.95 + 0.08 * hash(cell + floor(N.xz * 2.0) * 7.0));
            c = enamel * (0.5 + 0.5 * saturate(dot(N, key))) * (1.0 - 0.22 * seam) + specular(key, 50.0) * 0.5 * (1.0 - seam);
        } else if (m == 6) {
            float w = fr;
            c = mix(vec3(0.1, 0.55, 0.7), day, 0.35 * w) + specular(key, 80.0) * honey;
        } else if (m == 14) {
            // Flecks on the face's own plane: on a side face the ground plane would smear them into stripes.
            vec2 face = abs(N.y) > 0.5 ? P.xz : (abs(N.x) > abs(N.z) ? P.zy : P.xy);
            float fleck = step(0.93, hash(floor(face * 40.0)));
            float mirror = smoothstep(0.4, 0.0, abs(abs(P.x) - 15.0) - 0.3);
            c = keyLit(al * (0.9 + 0.2 * fleck), key, honey, day * 0.6, sunlit) + mirror * 0.15 * day * smoothstep(0.2, 1.0, r.y);
            c *= 0.8 + 0.2 * smoothstep(0.0, 2.0, length(P.xz - vec2(22.0, 20.0)));
        }
        // Inspection wells: receding rings below the glass and one reflection.
        vec2 well = vec2(abs(P.x) - 15.0, P.z - 6.0);
        if (length(well) < 2.75 && N.y > 0.9) {
            float rings = 0.5 + 0.5 * sin(length(well) * 9.0 - t * 1.5);
            c = mix(c, vec3(0.05, 0.25, 0.33) * (0.4 + 0.6 * rings) + day * 0.25 * smoothstep(0.5, 1.0, r.y), 0.8);
        }
        c += vec3(1.0, 0.86, 0.62) * 0.16 * exp(-dot(P.xz - vec2(22.0, 20.0), P.xz - vec2(22.0, 20.0)) * 0.07) * step(0.9, N.y);
        float haze = 1.0 - exp(-max(0.0, dist - 6.0) * fog.w);
        c = mix(c, fog.rgb, saturate(haze));
        if (farSea) {
            // What the sky draws below the horizon in this direction.
            vec3 sd = normalize(vec3(-0.44, 0.39, 1.0));
            vec3 sky = mix(low.rgb, vec3(1.0, 0.78, 0.5), 0.35) +
                       sun.rgb * (0.3 * pow(max(dot(seaDir, sd), 0.0), 60.0) + 0.15 * pow(max(dot(seaDir, sd), 0.0), 6.0));
            vec3 sea = mix(sky, mix(vec3(0.02, 0.45, 0.52), vec3(0.35, 0.95, 0.9), fr), smoothstep(0.0, -0.03, seaDir.y));
            c = mix(c, sea, smoothstep(150.0, 400.0, length(P.xz)));
        }
        return vec4(c, 1.0);
    }
#endif

#if LOOK == 22
    // Orbit Pier: honey and aqua; the tidal pool shows the mirror pass.
    if (look == 22 && m <= 14) {
        vec3 honey = vec3(1.0, 0.56, 0.17);
        vec3 aqua = vec3(0.045, 0.65, 0.89);
        if (m == 6) {
            if (params.z < 0.0)
                discard;
            vec2 ripple = vec2(fr, noise(P.zx * 1.9 - t * 0.5)) - 0.5;
            vec3 mirror = texture(bloomTex, gl_FragCoord.xy * params.xy + ripple * 0.012).rgb;
            float wake = smoothstep(0.5, 0.0, abs(length(P.xz) - 31.4)) * (0.5 + 0.5 * sin(t * 2.0 + atan(P.z, P.x) * 8.0));
            float fleck = step(0.985, hash(floor(P.xz * 12.0 + t * 0.5)));
            vec3 c = mix(aqua * 0.35, mirror, 0.72) + (wake * 0.35 + fleck * 0.6) * vec3(0.8, 1.0, 1.0) + honey * specular(light.xyz, 90.0);
            return vec4(fogged(c, 1.42, 1.0), 1.0);
        }
        vec3 c = keyLit(al, light.xyz, honey * 1.1, aqua * 0.6 + 0.15, shadow);
        if (m == 7 || m == 2)
            c += honey * 0.5 * specular(light.xyz, 36.0) + aqua * 0.2 * rimPower(3.0);
        else if (m == 13 || m == 11) {
            float rr = length(P.xz);
            if (N.y > 0.9 && rr > 31.6) {
                // The boardwalk: boards 0.22 m wide along the ring, each of its own tone, with
                // staggered butt joints every 3.1 m; the seams fade out with distance.
                float ring = rr / 0.22;
                float row = floor(ring);
                float arc = atan(P.z, P.x) * rr + hash(vec2(row, 3.7)) * 3.1;
                float board = floor(arc / 3.1);
                float seam = max(smoothstep(0.4, 0.5, abs(fract(ring) - 0.5)), smoothstep(0.49, 0.5, abs(fract(arc / 3.1) - 0.5)));
                float grain = noise(vec2(arc * 1.7, ring * 5.0));
                float near = 1.0 - smoothstep(8.0, 28.0, dist);
                c *= (0.93 + (0.09 * hash(vec2(row, board)) - 0.045) * (0.3 + 0.7 * near)) * (0.94 + 0.06 * grain) - 0.28 * seam * near;
            } else {
                float plank = smoothstep(0.0, 0.04, abs(fract(P.x / 0.22) - 0.5) - 0.46);
                c *= 0.75 + 0.25 * noise(vec2(P.x / 0.22, P.z * 3.0)) - 0.2 * plank;
            }
        } else if (m == 12) {
            c = al * 0.3 + aqua * (0.3 + 0.7 * starLike(P));
        } else if (m == 3 || m == 4) {
            c = al * (m == 3 ? 1.03 : 2.02);
        }
        return vec4(fogged(c, 1.42, 1.0), 1.0);
    }
#endif

#if LOOK == 29
    // Starberry Works: cream light through amber windows, syrup glow and marble floors.
    if (look == 29) {
        vec3 cream = vec3(1.0, 0.74, 0.45);
        vec3 key = normalize(vec3(-0.57, 0.86, 0.43));
        float ribs = 0.75 + 0.25 * step(0.5, fract(P.x / 2.4 + P.z / 9.0));
        vec3 c = keyLit(al, key, cream * 1.05, vec3(0.55, 0.5, 0.55), shadow * ribs);
        if (m == 10 && abs(N.y) < 0.2) { // upright walls; tilted sign boards stay plain
            vec2 w = vec2(dot(P.xz, vec2(-N.z, N.x)), P.y);
            // Tall window bays of three lights between solid piers, one storey band every 6.5 m.
            float bay = fract(w.x / 6.0);
            float opening = step(0.16, bay) * step(bay, 0.84);
            float mullion = step(0.06, fract((bay - 0.16) / 0.68 * 3.0));
            float storey = fract((w.y - 2.0) / 6.5);
            float rail = fract((w.y - 2.0) / 3.25);
            float transom = step(0.03, min(rail, 1.0 - rail));
            float pane = opening * mullion * step(0.1, storey) * transom * step(2.0, P.y);
            c *= 0.82 + 0.18 * smoothstep(0.0, 0.16, min(bay, 1.0 - bay));
            float ridge = smoothstep(0.02, 0.0, w.y * 0.1 - 0.6 - 0.1 * sin(w.x * 0.3)) + smoothstep(0.02, 0.0, w.y * 0.1 - 0.8 - 0.08 * sin(w.x * 0.21 + 2.0));
            c = mix(c, mix(vec3(1.0, 0.55, 0.2), vec3(0.9, 0.35, 0.3), saturate(ridge)) * 1.2, pane * 0.85);
        } else if (m == 19 && N.y > 0.5) {
            // Marble: a darker stone with pale veins under a softer key, shaded where it meets
            // the kettle and the walls, and in the machines' shadows.
            float vein = smoothstep(0.62, 0.8, fr) * (1.0 - smoothstep(0.8, 0.95, fr));
            vec3 stone = mix(al * 0.66, al * 0.92, vein);
            float contact = smoothstep(6.2, 8.5, length(P.xz - vec2(0.0, 1.0))) *
                            smoothstep(0.0, 1.6, min(33.0 - abs(P.x), 25.5 - abs(P.z)));
            c = keyLit(stone, key, cream * 0.72, vec3(0.5, 0.47, 0.5), shadow * mix(1.0, ribs, 0.4)) *
                (0.6 + 0.4 * contact);
            c += specular(key, 80.0) * 0.1 * shadow;
        } else if (m == 1 || m == 13) {
            float vein = smoothstep(0.7, 0.9, fr);
            c = mix(c, c * 1.3 + 0.05, vein * 0.5) + specular(key, 60.0) * 0.2;
        } else if (m == 3 || m == 4) {
            c = al * (m == 3 ? 1.03 : 2.02);
        }
        float syrup = exp(-max(length(P.xz - vec2(0.0, 1.0)) - 4.0, 0.0) * 0.8);
        c += vec3(1.0, 0.45, 0.15) * 0.3 * syrup * (0.7 + 0.3 * sin(t * 2.0));
        // Lamps along the pipes under the floor light the sides of what stands on it.
        c += vec3(1.0, 0.7, 0.35) * 0.25 * smoothstep(0.6, 0.0, abs(P.y - 0.3)) * (0.5 + 0.5 * sin(P.x * 1.3)) *
             step(P.y, 1.0) * step(abs(N.y), 0.5);
        return vec4(mix(c, fog.rgb, 0.28 * (1.0 - exp(-0.007 * dist))), 1.0);
    }
#endif

#if LOOK == 27
    // Crown Foundry: navy steel, brass, hot iron and arc light.
    if (look == 27) {
        vec3 gold = vec3(1.0, 0.47, 0.127);
        vec3 iron = vec3(1.0, 0.247, 0.031);
        vec3 arc = vec3(0.073, 0.59, 1.0);
        vec3 c;
        if (m == 3 || m == 4)
            c = pow(al, vec3(1.82)) * (m == 3 ? 1.21 : 2.37);
        else if (m == 21) {
            // Falling streaks in the surface's own colour over a deeper, rippling body: an orange
            // pour, a blue gate. The streaks' cores run toward white, so the sheet reads as light.
            float streak = smoothstep(0.55, 0.9, noise(vec2(P.x * 4.0 + P.z * 4.0, P.y * 0.6 + t * 3.0)));
            float ripple = noise(vec2(P.x * 1.7 + P.z * 1.7 - t * 0.5, P.y * 1.3 + t * 1.4));
            vec3 body = pow(al, vec3(2.2)) * (0.32 + 0.3 * ripple);
            c = mix(body, mix(al, vec3(1.0), 0.4) * 1.3, streak);
        } else if (m == 5) {
            c = mix(vec3(0.45, 0.02, 0.02), vec3(2.0, 0.55, 0.045), smoothstep(0.24, 0.7, fr));
        } else {
            vec3 steel = mix(al, vec3(0.09, 0.13, 0.22), 0.35);
            // Riveted plates: seams every 2 m (1.5 m up the walls), each plate a little different.
            vec2 plate = abs(N.y) > 0.5 ? P.xz / 2.0 : vec2(dot(P.xz, vec2(-N.z, N.x)), P.y) / vec2(2.0, 1.5);
            steel *= (0.88 + 0.24 * hash(floor(plate) + 3.1)) * (1.0 - 0.4 * grid2(plate, 0.012));
            c = keyLit(steel, light.xyz, vec3(0.74, 0.66, 0.58), vec3(0.4, 0.46, 0.62), shadow);
            if (m == 7 || m == 2)
                c += gold * (0.4 * specular(light.xyz, 30.0) + 0.08 * smoothstep(0.2, 1.0, 1.0 - abs(r.y)));
            if (N.y > 0.8) {
                float glowNear = exp(-abs(P.y - 0.0) * 0.2) * fr;
                c += (iron * 0.18 + arc * 0.08) * glowNear * smoothstep(0.3, 1.0, -r.y * -1.0 + 1.0);
            }
        }
        vec3 vapour = mix(fog.rgb, vec3(0.45, 0.38, 0.35), 0.3);
        float f = 1.0 - exp(-pow(dist * fog.w, 1.57));
        return vec4(mix(c, vapour, saturate(f)), 1.0);
    }
#endif

#if LOOK == 21
    // The Schematic's ponds: the origin travels in the colour; jets, contours and a metric grid.
    if (look == 21 && m == 6) {
        vec2 origin = vec2(vertexColour.g, vertexColour.b) * 255.0 / 2.0 - 50.0;
        vec2 d = P.xz - origin;
        float rr = length(d);
        float jets = pow(0.5 + 0.5 * cos(atan(d.y, d.x) * 12.0), 8.0) * exp(-rr * 0.35) * (0.6 + 0.4 * sin(t * 3.0 - rr * 2.0));
        float contours = grid(rr * 2.0 - t * 0.5, 0.04);
        float metric = grid2(P.xz, 0.01) * 0.35;
        vec3 c = vec3(0.018, 0.48, 0.88) * (0.45 + 0.3 * shadow) + vec3(0.5, 1.0, 0.8) * contours * 0.25 + vec3(0.8, 0.5, 0.3) * jets * 0.6 + metric * vec3(0.3, 0.6, 0.9);
        c += specular(light.xyz, 80.0) * sun.rgb;
        return vec4(fogged(c, 1.42, 1.0), 1.0);
    }
#endif

#if LOOK == 9
    // Big Market: gold and aqua reflections under a key light, brass and enamel fixtures.
    if (look == 9 && sun.w < 0.0 && m <= 13) {
        vec3 gold = vec3(1.0, 0.472, 0.088);
        vec3 aqua = vec3(0.026, 0.64, 1.16);
        vec3 key = normalize(vec3(-0.61, 0.79, -0.42));
        vec3 c = keyLit(al, key, vec3(0.95, 0.82, 0.62), vec3(0.42, 0.46, 0.6), shadow);
        float skyRef = smoothstep(0.0, 1.0, r.y);
        if (m == 7 || m == 2)
            c += gold * (0.55 * specular(key, 28.0) + 0.2 * skyRef);
        else if (m == 12 || m == 14)
            c += aqua * 0.25 * rimPower(2.0) + top.rgb * 0.3 * skyRef;
        else if (m == 1)
            c += (gold * 0.08 + aqua * 0.05) * smoothstep(0.7, 1.0, sin(P.x * 0.8 + t * 0.5) * sin(P.z * 0.8));
        else if (m == 3 || m == 4)
            c = al * (m == 3 ? 1.03 : 2.02);
        else if (m == 6) {
            float foam = smoothstep(0.55, 0.85, fr);
            c = mix(al * vec3(0.3, 0.5, 0.72), al * 1.1, fr) + vec3(0.75, 0.95, 1.0) * foam * 0.55 +
                aqua * 0.3 * rimPower(2.0) + gold * 0.45 * specular(key, 40.0) + top.rgb * 0.25 * skyRef;
        }
        return vec4(fogged(c, 1.42, 1.0), 1.0);
    }
#endif

#if LOOK == 18
    // Timberfall: waterfalls, spruce grain and dappled light.
    if (look == 18 && !explorer && (m == 6 || m == 11 || m == 13 || m == 18 || m == 19 || m == 21)) {
        vec3 key = light.xyz;
        float dapple = m == 6 ? 1.0 : 0.65 + 0.35 * smoothstep(0.35, 0.65, fr);
        vec3 c = keyLit(al, key, vec3(1.03, 0.85, 0.52), vec3(0.49, 0.68, 0.62), shadow * dapple);
        if (m == 6) {
            float stream = fr;
            vec3 water = mix(vec3(0.08, 0.3, 0.35), vec3(0.85, 0.95, 1.0), smoothstep(0.4, 0.8, stream) * saturate(age));
            c = abs(N.y) < 0.5 ? water : mix(vec3(0.05, 0.2, 0.25), vec3(0.5, 0.7, 0.75), fr * 0.5) + specular(key, 70.0) * 0.6;
        } else if (m == 13 || m == 18 || m == 21) {
            float grain = noise(vec2(P.y * 18.0, (P.x + P.z) * 1.5));
            c *= 0.8 + 0.35 * grain;
        } else {
            c *= 0.85 + 0.3 * fr;
        }
        return vec4(fogged(c, 1.52, 1.0), 1.0);
    }
#endif

    // Generic path.
    vec3 ambient = look == 18 ? vec3(0.49, 0.68, 0.62) : look == 1 ? vec3(0.46, 0.34, 0.47) : look == 0 ? vec3(0.35, 0.57, 0.81) : vec3(0.59, 0.65, 0.76);
    vec3 direct = look == 18 ? vec3(1.03, 0.85, 0.52) : look == 1 ? vec3(1.06, 0.35, 0.17) : look == 4 ? vec3(1.01, 0.52, 0.27) : vec3(0.68, 0.59, 0.47);
    float fogScale = 1.0;
    vec3 extra = vec3(0.0);
    if (m == 3 || m == 4) {
        vec3 c = al * (m == 3 ? 1.03 : 2.02);
        if (look == 21)
            c *= vec3(0.9, 1.0, 1.1);
        return vec4(fogged(c, 1.42, 0.8 + 0.2 * smoothstep(48.0, 100.0, dist)), 1.0);
    }
    if (m == 5) {
        vec3 c = mix(vec3(0.45, 0.02, 0.02), vec3(2.0, 0.55, 0.045), smoothstep(0.24, 0.7, fr));
        return vec4(fogged(c, 1.42, 1.0), 1.0);
    }
    if (m == 1) {
        float lines = grid2(P.xz / 1.61, 0.0016);
        al = al * 0.55 + vec3(0.01, 0.035, 0.04) + lines * vec3(0.05, 0.16, 0.18);
        al *= 0.94 + 0.06 * hash(floor(P.xz * 50.0));
        shadow = 0.83 + 0.17 * shadow;
        if (look == 21)
            extra += vec3(0.04, 0.12, 0.22) * smoothstep(0.3, 1.0, r.y) * 0.5;
        if (look == 0)
            extra += vec3(1.0, 0.8, 0.5) * 0.25 * pow(0.5 + 0.5 * cos(P.z * 0.52), 6.0);
    } else if (m == 2 || m == 14) {
        vec3 bw = bary / max(fwidth(bary), vec3(0.00001));
        float e = 1.0 - smoothstep(0.06, 1.07, min(bw.x, min(bw.y, bw.z)));
        float inner = 1.0 - 3.0 * min(bary.x, min(bary.y, bary.z));
        al *= (m == 2 ? 0.8 : 0.6) + (m == 2 ? 0.5 : 0.25) * inner * inner + (m == 2 ? 1.2 : 0.6) * e;
        if (look == 21)
            al *= vec3(0.85, 1.0, 1.15);
        if (look == 0)
            extra += vec3(0.1, 0.9, 1.0) * e * 0.4;
    } else if (m == 6) {
        float w = fr;
        bool water = look == 21 || look == 22 || look == 28 || look == 18;
        al = water ? mix(vec3(0.03, 0.2, 0.35), vec3(0.2, 0.55, 0.7), w) : al * (0.7 + 0.5 * w);
        extra += sun.rgb * specular(light.xyz, 70.0) * (0.4 + w);
    } else if (m == 7) {
        extra += sun.rgb * specular(light.xyz, 40.0) * 0.55;
        if (look == 21)
            extra += vec3(0.05, 0.14, 0.3) * smoothstep(0.0, 1.0, r.y);
    } else if (m == 10) {
        if (abs(N.y) < 0.2) { // upright walls; tilted sign boards stay plain
            vec2 w = vec2(dot(P.xz, vec2(-N.z, N.x)), P.y);
            vec2 cell = floor(w * vec2(1.82, 1.19));
            vec2 f = fract(w * vec2(1.82, 1.19));
            float pane = step(0.12, f.x) * step(f.x, 0.88) * step(0.15, f.y) * step(f.y, 0.85);
            float lit = step(0.37, hash(cell + floor(N.xz * 3.0) * 17.0));
            extra += vec3(0.75, 0.55, 1.0) * 0.8 * pane * lit * (0.7 + 0.3 * hash(cell * 1.7));
        } else {
            al *= 0.9 + 0.1 * grid2(P.xz, 0.01);
        }
    } else if (m == 11) {
        al *= 0.81 + 0.34 * fr;
        if (look == 21)
            extra += vec3(0.03, 0.08, 0.16) * smoothstep(0.4, 1.0, r.y);
    } else if (m == 12) {
        float n = fr;
        al *= 0.75 + 0.5 * n;
        if (look == 7)
            extra += vec3(0.1, 0.6, 0.2) * smoothstep(0.55, 0.8, noise(P.xz * 0.3 + vec2(t * 0.05, t * 0.03)));
    } else if (m == 13 || m == 18) {
        al *= (0.78 + 0.3 * noise(P.xz * 4.0 + P.y * 4.0)) * (0.94 + 0.12 * hash(floor(P.xz * 90.0) + floor(P.y * 90.0)));
    } else if (m == 15) {
        float far = smoothstep(17.0, 35.0, dist);
        al = mix(al, vec3(0.51, 0.76, 0.15), far);
        extra += al * 0.5 * (0.5 + 0.5 * far);
        shadow = mix(shadow, 1.0, 0.5);
    } else if (m == 19) {
        float stripe = step(0.5, fract(P.z / 5.0));
        float white = max(max(smoothstep(0.08, 0.0, abs(P.z - 9.0)), smoothstep(0.08, 0.0, abs(abs(P.x) - 13.0))), smoothstep(0.08, 0.0, abs(abs(P.z - 9.0) - 12.0)));
        al = mix(al * (0.85 + 0.15 * stripe), vec3(0.95), white);
    } else if (m == 21) {
        al *= 0.72 + 0.54 * fr + 0.055 * sin(14.0 * P.z + 5.0 * P.x + 6.0 * t);
    }
    vec3 c = al * (ambient * (0.83 + 0.17 * N.y) + direct * saturate(dot(N, light.xyz)) * shadow) + extra;
    if (door.w > 0.0) {
        float posts = min(length(vec2(abs(pq.x) - 1.16, dz)), length(vec2(pq.x * 0.5, dz)) + 0.6);
        c += edge.rgb * door.w * 0.6 * exp(-posts * 1.3) * exp(-max(pq.y, 0.0) * 0.5) * (0.5 + 0.5 * saturate(N.y));
    }
    return vec4(fogged(c, 1.42, fogScale), 1.0);
#endif
}

void main()
{
    vec4 c = surfaceColour();
    target = vec4(behindGlove(c.rgb), c.a);
}
#endif

// ---------------------------------------------------------------------------------------------
#ifdef ENTRY_Glow
in vec2 uv;
layout(location = 0) out vec4 target;
void main()
{
    vec3 sum = vec3(0.0);
    for (int i = 0; i < 4; ++i) {
        vec2 o = vec2((i & 1) == 0 ? -0.85 : 0.85, (i & 2) == 0 ? -0.85 : 0.85) * params.xy;
        vec3 c = texture(imageTex, uv + o).rgb;
        sum += c * smoothstep(0.85, 1.36, max(c.r, max(c.g, c.b)));
    }
    target = vec4(sum / 4.0, 1.0);
}
#endif

// ---------------------------------------------------------------------------------------------
#ifdef ENTRY_Blur
// Nine filtered samples (see blurTaps): xy the offset from the pixel's centre, z the weight. The
// target is the source's size, so every sample lies on a texel centre across the blur axis.
layout(location = 0) uniform vec4 blurTaps[9];
in vec2 uv;
layout(location = 0) out vec4 target;
void main()
{
    vec3 sum = vec3(0.0);
    for (int i = 0; i < 9; ++i)
        sum += textureLod(imageTex, uv + blurTaps[i].xy, 0.0).rgb * blurTaps[i].z;
    target = vec4(sum, 1.0);
}
#endif

// ---------------------------------------------------------------------------------------------
#ifdef ENTRY_Finish
in vec2 uv;
layout(location = 0) out vec4 target;
void main()
{
    int look = lookIndex();
    vec4 frame = texelFetch(imageTex, ivec2(gl_FragCoord.xy), 0); // the scene is the target's size
    if (look != -7 && frame.a < 0.0001)
        frame = vec4(0.0, 0.0, 0.0, 1.0);
    bool soft = look == 3 || look == 6 || look == 12 || look == 13;
    vec3 a = frame.rgb + texture(bloomTex, uv).rgb * (soft ? 0.205 : 0.39);
    vec2 d = uv - 0.5;
    float s = dot(d, d);
    a *= 1.0 - 0.72 * s * s - 0.138 * s;
    a += vec3(0.84, 0.036, 0.012) * params.w * 3.0 * s;
    a = mix(a, a * (1.13 - 0.124 * a), 0.61);
    if (soft || look == 8) {
        vec3 h = max(a - 0.79, 0.0);
        a = min(a, vec3(0.79)) + h / (1.0 + 3.9 * h);
    }
    a += 0.004 * (hash(gl_FragCoord.xy) - 0.5);
    if (look == -7 && sun.w > 0.0) {
        if (frame.a < 0.01)
            target = vec4(0.0);
        else
            target = vec4(saturate(a / frame.a), frame.a);
        return;
    }
    target = vec4(saturate(a), 1.0);
}
#endif

// ---------------------------------------------------------------------------------------------
#ifdef ENTRY_Depth
flat in int material;
// The depth pre-pass keeps only surfaces whose Lit block never discards: the flagged ones, the
// hologram grid and Orbit Pier's tidal pool are left to the Lit pass.
void main()
{
    if (material >= 64 || material == 20 || (material == 6 && lookIndex() == 22))
        discard;
}
#endif

// ---------------------------------------------------------------------------------------------
#ifdef ENTRY_Composite
in vec2 uv;
layout(location = 0) out vec4 target;
void main() { target = texture(imageTex, uv).bgra; } // the overlay is stored B, G, R, A
#endif
)GLSL";

} // namespace talq
