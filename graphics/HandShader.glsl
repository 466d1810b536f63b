// The first-person hand shader (resource 403). Compiled twice, with "#define ENTRY_handVS" or
// "#define ENTRY_handPS" after the version line. The hands are skinned here by two of the
// seventeen joint frames of the "Hand" block; camera space is x right, y up, z forward.
// Window y runs down (clip control upper left), so dFdy has the sign the lighting expects.

layout(std140, binding = 1) uniform Hand {
    vec4 bones[51]; // three rows per joint: (s X_r, s Y_r, s Z_r, s T_r + o_r)
    vec4 viewport;  // clip scales at unit depth, hand scale, handedness (0 left, 1 right)
    vec4 palm;      // lens centre x, y (model space), lens radius, lens brightness
    vec4 handle;    // a point on the held handle (camera space), contact strength
    vec4 axis;      // the handle's axis (camera space)
    vec4 light;     // palm light position (camera space), strength
};
layout(binding = 8) uniform sampler2D albedo;
layout(binding = 9) uniform sampler2D bumps;
layout(binding = 10) uniform sampler2D metal;

float saturate(float x) { return clamp(x, 0.0, 1.0); }

#ifdef ENTRY_handVS
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec2 texcoord;
layout(location = 3) in vec3 skin; // joint a, joint b, blend towards b
out vec3 viewPosition;
out vec3 viewNormal;
out vec2 uv;
out vec3 local;
out gl_PerVertex { vec4 gl_Position; };

void main()
{
    // A damaged skin triple must not index past the block.
    int a = clamp(int(skin.x + 0.5), 0, 16);
    int b = clamp(int(skin.y + 0.5), 0, 16);
    vec4 r0 = mix(bones[3 * a], bones[3 * b], skin.z);
    vec4 r1 = mix(bones[3 * a + 1], bones[3 * b + 1], skin.z);
    vec4 r2 = mix(bones[3 * a + 2], bones[3 * b + 2], skin.z);
    // The open end of the sleeve is pulled further down so it stays below the view.
    vec3 v = position;
    v.y += 1.85 * min(0.0, v.y + 0.41);
    vec4 h = vec4(v, 1.0);
    vec3 p = vec3(dot(r0, h), dot(r1, h), dot(r2, h));
    viewPosition = p;
    viewNormal = vec3(dot(r0.xyz, normal), dot(r1.xyz, normal), dot(r2.xyz, normal));
    uv = texcoord;
    local = position;
    // A constant depth this close puts the hands in front of everything.
    gl_Position = vec4(p.x * viewport.x, p.y * viewport.y, 0.00004, p.z);
}
#endif

#ifdef ENTRY_handPS
in vec3 viewPosition;
in vec3 viewNormal;
in vec2 uv;
in vec3 local;
layout(location = 0) out vec4 colour;

void main()
{
    vec3 p = viewPosition;
    vec3 base = texture(albedo, uv).rgb;

    // The left glove's enamel back plate.
    float k = 0.0;
    if (viewport.w < 0.5 && local.z < 0.0) {
        vec2 q = (local.xy - vec2(-0.084, 0.142)) / vec2(0.27, 0.25);
        k = (1.0 - smoothstep(0.78, 1.08, length(q))) * smoothstep(0.015, 0.055, -local.z);
        float bevel = abs(q.x) + 0.92 * abs(q.y) - 0.56;
        float trim = 1.0 - smoothstep(0.013, 0.036, abs(bevel));
        vec3 enamel = mix(vec3(0.094, 0.22, 0.39), vec3(0.04, 0.112, 0.246), saturate(0.45 + 0.64 * q.x + 0.32 * q.y));
        base = mix(base, mix(enamel, vec3(0.83, 0.62, 0.32), 0.76 * trim), k);
    }

    // Normal mapping from the screen derivatives, no stored tangents.
    vec2 map = (texture(bumps, uv).xy * 2.0 - 1.0) * (1.0 - k);
    vec2 mr = texture(metal, uv).gb; // roughness, metalness
    vec3 n = viewNormal;
    vec3 dx = dFdx(p);
    vec3 dy = dFdy(p);
    vec2 a = dFdx(uv);
    vec2 b = dFdy(uv);
    vec3 t = cross(dy, n) * a.x + cross(n, dx) * b.x;
    vec3 bit = cross(dy, n) * a.y + cross(n, dx) * b.y;
    n = normalize(n + (t * map.x + bit * map.y) * 0.53 * inversesqrt(max(1e-14, max(dot(t, t), dot(bit, bit)))));
    if (dot(n, -p) < 0.0)
        n = -n;

    vec3 v = normalize(-p);
    vec3 key = normalize(vec3(-0.64, 0.7, -0.58));
    vec3 edge = normalize(vec3(0.75, 0.4, 0.2));
    float fresnel = pow(1.0 - saturate(dot(n, v)), 3.0);
    float specular = (1.0 - 0.8 * k) * pow(saturate(dot(n, normalize(key + v))), mix(65.0, 16.0, mr.x));
    vec3 c = pow(base, vec3(1.9)) * (0.53 + 0.74 * saturate(dot(n, key)) + 0.23 * saturate(dot(n, edge)));
    c += vec3(1.0, 0.78, 0.47) * specular * (0.08 + 0.45 * mr.y);
    c += vec3(0.15, 0.5, 0.82) * fresnel * (0.34 + 0.51 * saturate(dot(n, edge)));
    c += vec3(0.92, 0.57, 0.22) * pow(saturate(dot(n, vec3(-0.71, 0.36, 0.64))), 5.0) * (0.24 + 0.4 * mr.y);

    // The palm lens glows where the texture is blue.
    float d = length(local.xy - palm.xy) / palm.z;
    float blue = saturate((base.b - base.r - 0.16) * 2.8) * saturate((base.g - base.r - 0.065) * 3.0);
    float emit = (blue * (0.52 + 0.48 * exp(-0.4 * d * d)) + 0.45 * exp(-4.0 * d * d)) * smoothstep(0.005, 0.075, local.z);

    if (viewport.w >= 0.5)
        c = c * vec3(0.86, 1.23, 1.57) + vec3(0.04, 0.082, 0.099) * (1.0 - blue);
    else
        c = c * vec3(1.05, 1.16, 1.28) + vec3(0.027, 0.061, 0.111);
    c += vec3(0.025, 0.69, 1.23) * emit * palm.w * 0.65;

    // The fist darkens where it closes on the handle.
    vec3 delta = p - handle.xyz;
    float along = dot(delta, axis.xyz);
    float contact = 1.0 - smoothstep(0.021, 0.034, length(delta - axis.xyz * along));
    c *= 1.0 - 0.48 * contact * handle.w * (1.0 - smoothstep(0.089, 0.106, abs(along)));

    vec3 r = light.xyz - p;
    float glow = light.w * exp(-182.0 * dot(r, r)) * (0.23 + 0.77 * saturate(dot(n, normalize(r))));
    c += vec3(0.035, 0.33, 0.51) * glow;
    colour = vec4(c, 1.0);
}
#endif
