// Fragment programs: GLSL 1.20 fragment shaders run with the fixed-function
// vertex stage. Program and parameter tables live in the RenderContext; a
// parameter entry holds the uniform location + 1 so that 0 means "none".
// Uniforms are written with glProgramUniform*, so a value reaches its program
// whichever program (and context) is in use.
#include "render/programs.h"

#include <cstdio>
#include <string>
#include <vector>

#include "assets/data_location.h"
#include "platform/data_file.h"
#include "render/gl.h"
#include "render/render_context.h"

namespace {

constexpr int kDecalSlot = 7;        // texture unit 0
constexpr int kDecal2Slot = 8;       // texture unit 1
constexpr int kFloatUniformSlot = 14;
constexpr const char* kEffectExtension = ".glsl";

bool validProgramSlot(int32_t programSlot) { return programSlot >= 0 && programSlot < kProgramSlots; }

bool validParameter(int32_t programSlot, int32_t parameterSlot)
{
    return validProgramSlot(programSlot) && parameterSlot >= 0 && parameterSlot < kParametersPerProgram;
}

// An effect file is a page or two of source: a larger one is no effect file.
constexpr int64_t kMaxEffectFileBytes = int64_t(1) << 20;

// The whole file; false with the reason when it cannot be read, is no regular
// file (a FIFO or device in its place) or is larger than kMaxEffectFileBytes.
bool readFile(const std::string& path, std::string& text, std::string& problem)
{
    std::vector<uint8_t> bytes;
    DataFileStatus status = DataFileStatus::Ok;
    if (!readDataFile(path, kMaxEffectFileBytes, bytes, status)) {
        problem = dataFileProblem(status, kMaxEffectFileBytes);
        return false;
    }
    text.assign(bytes.begin(), bytes.end());
    return true;
}

std::string shaderLog(GLuint shader)
{
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    std::string log(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0) glGetShaderInfoLog(shader, length, nullptr, log.data());
    return log.c_str();
}

std::string programLog(GLuint program)
{
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::string log(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0) glGetProgramInfoLog(program, length, nullptr, log.data());
    return log.c_str();
}

// Compiles one shader; 0 (with a report on stderr) on failure.
GLuint compileShader(const std::string& path, GLenum stage, const char* text)
{
    GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled == GL_TRUE) return shader;
    std::fprintf(stderr, "%s: the effect does not compile:\n%s\n", path.c_str(), shaderLog(shader).c_str());
    glDeleteShader(shader);
    return 0;
}

// Compiles and links a fragment shader, with a vertex shader where one is
// given (else the fixed-function vertex stage); 0 (with a report on stderr)
// on failure.
GLuint buildShaderProgram(const std::string& path, const char* vertexSource, const std::string& fragmentSource)
{
    GLuint fragment = compileShader(path, GL_FRAGMENT_SHADER, fragmentSource.c_str());
    if (fragment == 0) return 0;
    GLuint vertex = vertexSource != nullptr ? compileShader(path, GL_VERTEX_SHADER, vertexSource) : 0;
    if (vertexSource != nullptr && vertex == 0) {
        glDeleteShader(fragment);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, fragment);
    if (vertex != 0) glAttachShader(program, vertex);
    glLinkProgram(program);
    glDeleteShader(fragment);   // stay alive while attached
    if (vertex != 0) glDeleteShader(vertex);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        std::fprintf(stderr, "%s: the effect does not link:\n%s\n", path.c_str(), programLog(program).c_str());
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

GLuint buildFragmentProgram(const std::string& path, const std::string& source)
{
    return buildShaderProgram(path, nullptr, source);
}

// Points a sampler parameter at a texture unit and binds the slot's texture
// there. The texture is bound even without a program, so a missing effect
// draws the texture unchanged.
void bindSamplerTexture(RenderContext& context, int32_t programSlot, int32_t parameterSlot, const char* name,
                        int unit, int32_t textureSlot)
{
    const int32_t parameter = context.fetchParameter(programSlot, parameterSlot, name);
    if (parameter != 0) glProgramUniform1i(context.cgPrograms[programSlot], parameter - 1, unit);
    glActiveTexture(GL_TEXTURE0 + unit);
    context.bindTextureSlot(textureSlot);
}

}  // namespace

void loadProgram(RenderContext& context, const char* fileName, int32_t programSlot)
{
    context.enableFragmentProfile();
    const std::string path = std::string(fileName) + kEffectExtension;
    std::string source;
    GLuint program = 0;
    std::string problem;
    if (!readFile(dataPath(path.c_str()), source, problem))
        std::fprintf(stderr, "%s: the effect file %s\n", path.c_str(), problem.c_str());
    else
        program = buildFragmentProgram(path, source);
    if (validProgramSlot(programSlot)) {
        // The slot's earlier program goes (a bound one now binds the slot's new program).
        const GLuint previous = context.cgPrograms[programSlot];
        if (previous != 0) {
            glDeleteProgram(previous);
            if (context.boundProgram == previous) context.boundProgram = program;
        }
        context.cgPrograms[programSlot] = program;
        for (int p = 0; p < kParametersPerProgram; ++p) context.cgParameters[programSlot * kParametersPerProgram + p] = 0;
    } else if (program != 0) {
        glDeleteProgram(program);
    }
    context.disableFragmentProfile();
}

uint32_t buildProgram(const char* name, const char* source) { return buildFragmentProgram(name, source); }

uint32_t buildProgram(const char* name, const char* vertexSource, const char* fragmentSource)
{
    return buildShaderProgram(name, vertexSource, fragmentSource);
}

void disableProfiles(RenderContext& context)
{
    context.disableFragmentProfile();
}

void setFloatParameter(RenderContext& context, int32_t programSlot, const char* name, const double& value)
{
    const int32_t parameter = context.fetchParameter(programSlot, kFloatUniformSlot, name);
    if (parameter != 0) glProgramUniform1f(context.cgPrograms[programSlot], parameter - 1, static_cast<float>(value));
}

void bindDecal(RenderContext& context, int32_t programSlot, int32_t textureSlot)
{
    context.disableFragmentProfile();
    context.enableFragmentProfile();
    context.bindProgram(programSlot);
    bindSamplerTexture(context, programSlot, kDecalSlot, "decal", 0, textureSlot);
}

void bindDecalPair(RenderContext& context, int32_t programSlot, int32_t textureSlot, int32_t secondTextureSlot)
{
    context.enableFragmentProfile();
    context.bindProgram(programSlot);
    bindSamplerTexture(context, programSlot, kDecalSlot, "decal", 0, textureSlot);
    bindSamplerTexture(context, programSlot, kDecal2Slot, "decal2", 1, secondTextureSlot);
    glActiveTexture(GL_TEXTURE0);   // unit 0 stays the active one for the fixed-function draws
    context.bindTextureSlot(textureSlot);
}

int32_t RenderContext::fetchParameter(int32_t programSlot, int32_t parameterSlot, const char* name)
{
    if (!validParameter(programSlot, parameterSlot)) return 0;
    const GLuint program = cgPrograms[programSlot];
    const int32_t parameter = program != 0 ? glGetUniformLocation(program, name) + 1 : 0;
    cgParameters[programSlot * kParametersPerProgram + parameterSlot] = parameter;
    return parameter;
}

void RenderContext::bindProgram(int32_t programSlot)
{
    boundProgram = validProgramSlot(programSlot) ? cgPrograms[programSlot] : 0;
    if (fragmentProfileEnabled) glUseProgram(boundProgram);
}

void RenderContext::enableFragmentProfile()
{
    fragmentProfileEnabled = true;
    glUseProgram(boundProgram);
}

void RenderContext::disableFragmentProfile()
{
    fragmentProfileEnabled = false;
    glUseProgram(0);
}

void RenderContext::setVector3Parameter(int32_t programSlot, int32_t parameterSlot, float x, float y, float z)
{
    if (!validParameter(programSlot, parameterSlot)) return;
    const int32_t parameter = cgParameters[programSlot * kParametersPerProgram + parameterSlot];
    if (parameter != 0) glProgramUniform3f(cgPrograms[programSlot], parameter - 1, x, y, z);
}
