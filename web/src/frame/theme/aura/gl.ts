// The aura's WebGL renderer. Any failure to get a suitable context or to build the program answers
// null, and the aura shows its still picture instead.
import type { Rgb } from "../colour";
import type { Profile } from "./profiles";
import { FRAGMENT_SHADER, VERTEX_SHADER } from "./shader";

// A context that would be slow (software rendering) counts as no context: the still picture looks
// the same and costs nothing.
export const CONTEXT_ATTRIBUTES: WebGLContextAttributes = {
  alpha: true,
  premultipliedAlpha: true,
  antialias: false,
  depth: false,
  stencil: false,
  powerPreference: "low-power",
  failIfMajorPerformanceCaveat: true,
};

export interface AuraFrame {
  time: number;
  css: { width: number; height: number };
  stage: number;
  colours: readonly [Rgb, Rgb, Rgb];
  left: Profile;
  right: Profile;
  top: Profile;
  drain: Profile;
  floor: number;
}

export interface AuraRenderer {
  draw(frame: AuraFrame): void;
  dispose(): void;
  // Gives the context back at once rather than whenever the canvas is collected; the canvas
  // cannot draw again after it.
  release(): void;
}

function compile(gl: WebGLRenderingContext, type: number, source: string): WebGLShader | null {
  const shader = gl.createShader(type);
  if (!shader) return null;
  gl.shaderSource(shader, source);
  gl.compileShader(shader);
  if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) {
    gl.deleteShader(shader);
    return null;
  }
  return shader;
}

const flat = (profile: Profile, n: number) => {
  const out = new Float32Array(n * 2);
  for (let i = 0; i < n; i++) {
    const p = profile[Math.min(i, profile.length - 1)];
    out[i * 2] = p[0];
    out[i * 2 + 1] = p[1];
  }
  return out;
};

export function createAuraRenderer(
  canvas: HTMLCanvasElement,
  attributes: WebGLContextAttributes = CONTEXT_ATTRIBUTES,
): AuraRenderer | null {
  let gl: WebGLRenderingContext | null = null;
  try {
    gl = canvas.getContext("webgl", attributes) as WebGLRenderingContext | null;
  } catch {
    return null;
  }
  if (!gl) return null;
  const vs = compile(gl, gl.VERTEX_SHADER, VERTEX_SHADER);
  const fs = compile(gl, gl.FRAGMENT_SHADER, FRAGMENT_SHADER);
  const program = gl.createProgram();
  if (!vs || !fs || !program) return null;
  gl.attachShader(program, vs);
  gl.attachShader(program, fs);
  gl.linkProgram(program);
  if (!gl.getProgramParameter(program, gl.LINK_STATUS)) return null;
  gl.useProgram(program);

  // One triangle that covers the whole canvas.
  const buffer = gl.createBuffer();
  gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
  gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 3, -1, -1, 3]), gl.STATIC_DRAW);
  const pos = gl.getAttribLocation(program, "a_pos");
  gl.enableVertexAttribArray(pos);
  gl.vertexAttribPointer(pos, 2, gl.FLOAT, false, 0, 0);

  const u = (name: string) => gl!.getUniformLocation(program, name);
  const loc = {
    res: u("u_res"),
    css: u("u_css"),
    time: u("u_time"),
    c1: u("u_c1"),
    c2: u("u_c2"),
    c3: u("u_c3"),
    left: u("u_left"),
    right: u("u_right"),
    top: u("u_top"),
    drain: u("u_drain"),
    floor: u("u_floor"),
    stage: u("u_stage"),
  };

  return {
    draw(frame) {
      const g = gl!;
      g.viewport(0, 0, canvas.width, canvas.height);
      g.uniform2f(loc.res, canvas.width, canvas.height);
      g.uniform2f(loc.css, frame.css.width, frame.css.height);
      g.uniform1f(loc.time, frame.time);
      g.uniform3f(loc.c1, ...frame.colours[0]);
      g.uniform3f(loc.c2, ...frame.colours[1]);
      g.uniform3f(loc.c3, ...frame.colours[2]);
      g.uniform2fv(loc.left, flat(frame.left, 7));
      g.uniform2fv(loc.right, flat(frame.right, 7));
      g.uniform2fv(loc.top, flat(frame.top, 4));
      g.uniform2fv(loc.drain, flat(frame.drain, 3));
      g.uniform1f(loc.floor, frame.floor);
      g.uniform1f(loc.stage, frame.stage);
      g.clearColor(0, 0, 0, 0);
      g.clear(g.COLOR_BUFFER_BIT);
      g.drawArrays(g.TRIANGLES, 0, 3);
    },
    dispose() {
      const g = gl!;
      g.deleteBuffer(buffer);
      g.deleteProgram(program);
      g.deleteShader(vs);
      g.deleteShader(fs);
    },
    release() {
      gl!.getExtension("WEBGL_lose_context")?.loseContext();
    },
  };
}
