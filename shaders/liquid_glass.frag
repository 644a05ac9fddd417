// A slab of rounded glass lying on the home poster. Through its flat middle the poster
// shows slightly magnified; towards the rim the glass curves down and bends the view
// inwards, splitting the colours a little; light from the top left catches the rim.
//
// Written in the GLSL of OpenGL 2.1 / OpenGL ES 2.0 without a #version line: the renderer
// puts the line that fits its context in front.

// In this order: the panel's size in pixels, the backdrop's size, where the panel's
// top-left corner lies in the backdrop, the width of the curved rim in pixels, and the
// strength of the effect.
uniform vec2 uSize;
uniform vec2 uBackdropSize;
uniform vec2 uOrigin;
uniform float uConstant;
uniform float uStrength;
// The poster as the window would show it, sampled without filtering.
uniform sampler2D uBackdrop;

// This fragment in panel pixels, from the top left.
varying vec2 vPosition;

// Signed distance to the outline of a box with fully rounded ends (the panels are
// capsules): negative inside.
float outlineDistance(vec2 p, vec2 halfSize, float radius)
{
    vec2 q = abs(p) - halfSize + radius;
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - radius;
}

// The outward direction of the outline nearest to p.
vec2 outlineNormal(vec2 p, vec2 halfSize, float radius)
{
    vec2 q = abs(p) - halfSize + radius;
    vec2 n = (q.x > 0.0 && q.y > 0.0) ? normalize(q) : (q.x > q.y ? vec2(1.0, 0.0) : vec2(0.0, 1.0));
    return n * vec2(p.x < 0.0 ? -1.0 : 1.0, p.y < 0.0 ? -1.0 : 1.0);
}

vec3 backdrop(vec2 panelPoint)
{
    vec2 uv = (uOrigin + panelPoint) / uBackdropSize;
    return texture2D(uBackdrop, clamp(uv, vec2(0.0), vec2(1.0))).rgb;
}

// Four taps a pixel apart soften the enlarged, unfiltered poster.
vec3 softBackdrop(vec2 panelPoint)
{
    return 0.25 * (backdrop(panelPoint + vec2(-0.5, -0.5)) + backdrop(panelPoint + vec2(0.5, -0.5))
                   + backdrop(panelPoint + vec2(-0.5, 0.5)) + backdrop(panelPoint + vec2(0.5, 0.5)));
}

void main()
{
    vec2 halfSize = 0.5 * uSize;
    float radius = min(halfSize.x, halfSize.y);
    vec2 p = vPosition - halfSize;
    float inside = -outlineDistance(p, halfSize, radius);
    vec2 normal = outlineNormal(p, halfSize, radius);

    // 0 on the flat middle, rising to 1 at the very edge along a quarter circle: the rim.
    float rim = 1.0 - clamp(inside / uConstant, 0.0, 1.0);
    float bend = 1.0 - sqrt(max(1.0 - rim * rim, 0.0));

    // The whole slab enlarges what lies under it; the rim pulls the view inwards.
    vec2 seen = p * (1.0 - 0.25 * uStrength) - normal * bend * uConstant * uStrength * 2.2;
    vec2 spread = normal * (0.4 + bend * uConstant * uStrength * 0.35);
    vec3 colour = vec3(softBackdrop(halfSize + seen + spread).r, softBackdrop(halfSize + seen).g,
                       softBackdrop(halfSize + seen - spread).b);

    // Glass lifts what it covers a little, most of all where it curves.
    colour = mix(colour, vec3(1.0), 0.03 + 0.15 * bend);

    // Light from the top left: a bright line along the edge facing it, a fainter one on the
    // far side, and a soft sheen across the upper half.
    vec2 light = normalize(vec2(-0.55, -0.85));
    float facing = dot(normal, light);
    float edgeLine = 1.0 - smoothstep(0.0, 1.6, inside);
    colour = mix(colour, vec3(1.0), edgeLine * (0.45 + 0.45 * max(facing, 0.0) + 0.2 * max(-facing, 0.0)));
    float sheen = smoothstep(halfSize.y, -halfSize.y, p.y) * (1.0 - rim) * 0.07;
    colour += sheen;
    // A faint shade where the rim turns away from the light.
    colour *= 1.0 - 0.10 * bend * max(-facing, 0.0);

    // Edge coverage, premultiplied.
    float coverage = clamp(inside + 0.5, 0.0, 1.0);
    gl_FragColor = vec4(clamp(colour, 0.0, 1.0) * coverage, coverage);
}
