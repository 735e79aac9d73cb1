#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

// It asks the GL header for its extension prototypes: before anything includes that header.
#define GL_GLEXT_PROTOTYPES
#include "shell/window_state.h"
#include "zorva/ui/paint/imgui_frame.h"

// Opaque pictures (the loupe's photo) drawn by a program of their own: their texels as they
// are, written without blending.
namespace zorva::ui::shell {

namespace {

GLuint compiled(GLenum kind, const char* source) {
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE) return shader;
    glDeleteShader(shader);
    return 0;
}

// The toolkit's vertex stage without the colour, and the texel as it is: an untinted opaque
// picture comes out the same, and llvmpipe shades each pixel for less.
Window::PictureProgram picture_program(GLuint toolkit) {
    static constexpr const char* VERTEX =
        "#version 330\n"
        "uniform mat4 ProjMtx;\n"
        "in vec2 Position;\n"
        "in vec2 UV;\n"
        "out vec2 Frag_UV;\n"
        "void main() { Frag_UV = UV; gl_Position = ProjMtx * vec4(Position.xy, 0, 1); }\n";
    static constexpr const char* FRAGMENT =
        "#version 330\n"
        "uniform sampler2D Texture;\n"
        "in vec2 Frag_UV;\n"
        "layout (location = 0) out vec4 Out_Color;\n"
        "void main() { Out_Color = texture(Texture, Frag_UV.st); }\n";
    const GLint position = glGetAttribLocation(toolkit, "Position"), uv = glGetAttribLocation(toolkit, "UV");
    const GLuint vertex = compiled(GL_VERTEX_SHADER, VERTEX), fragment = compiled(GL_FRAGMENT_SHADER, FRAGMENT);
    GLuint program = 0;
    if (position >= 0 && uv >= 0 && vertex && fragment) {
        program = glCreateProgram();
        glAttachShader(program, vertex);
        glAttachShader(program, fragment);
        // The toolkit's vertex array feeds it.
        glBindAttribLocation(program, static_cast<GLuint>(position), "Position");
        glBindAttribLocation(program, static_cast<GLuint>(uv), "UV");
        glLinkProgram(program);
        GLint ok = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
        if (ok != GL_TRUE) {
            glDeleteProgram(program);
            program = 0;
        }
    }
    if (vertex) glDeleteShader(vertex);
    if (fragment) glDeleteShader(fragment);
    if (!program) return {};
    // The sampler stays on unit 0 for the program's life.
    GLint was = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &was);
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "Texture"), 0);
    glUseProgram(static_cast<GLuint>(was));
    return {program, position, uv, glGetUniformLocation(program, "ProjMtx")};
}

}  // namespace

// Made once, from the first toolkit program it is offered.
const Window::PictureProgram& ensure_picture_program(Window& w, GLuint toolkit) {
    if (!std::exchange(w.picture_program_tried, true)) w.picture_program = picture_program(toolkit);
    return w.picture_program;
}

namespace {

// A draw-list callback: the toolkit's program is the current one while it draws.
void note_toolkit_program(const ImDrawList*, const ImDrawCmd*) {
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    if (current && program > 0) current->toolkit_program = static_cast<GLuint>(program);
}

}  // namespace

// The frame's part in making the opaque pictures' program (the shell makes it after the first
// frame is shown). llvmpipe compiles a program's stages for its state at the first draw, some
// of them every time the process starts: a picture of no area in the frame after has that
// done there, not in the first frame that shows a picture.
void prepare_picture_program(Window& w, const ImGuiIO& io) {
    ImDrawList* background = ImGui::GetBackgroundDrawList();
    if (!w.picture_program_tried && !w.toolkit_program) {
        background->AddCallback(note_toolkit_program, nullptr);
    } else if (w.picture_program.name && !std::exchange(w.picture_program_warm, true)) {
        background->AddCallback(imgui_frame::opaque_picture, nullptr);
        background->AddImage(io.Fonts->TexID, {0, 0}, {0, 0});
        background->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
    }
}

}  // namespace zorva::ui::shell

namespace zorva::ui::imgui_frame {

void opaque_copy(const ImDrawList*, const ImDrawCmd*) { glDisable(GL_BLEND); }

void opaque_picture(const ImDrawList* list, const ImDrawCmd* cmd) {
    opaque_copy(list, cmd);
    using shell::current;
    if (!current) return;
    // The toolkit's program is the current one here: its vertex layout and projection are ours.
    GLint toolkit = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &toolkit);
    if (toolkit <= 0) return;
    const auto program = static_cast<GLuint>(toolkit);
    const auto& picture = shell::ensure_picture_program(*current, program);
    if (!picture.name) return;
    // Another window's toolkit program may place its inputs elsewhere.
    if (glGetAttribLocation(program, "Position") != picture.position || glGetAttribLocation(program, "UV") != picture.uv)
        return;
    float projection[16];
    glGetUniformfv(program, glGetUniformLocation(program, "ProjMtx"), projection);
    glUseProgram(picture.name);
    glUniformMatrix4fv(picture.projection, 1, GL_FALSE, projection);
}

void premultiplied_blend(const ImDrawList*, const ImDrawCmd*) {
    glBlendEquation(GL_FUNC_ADD);
    glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

}  // namespace zorva::ui::imgui_frame
