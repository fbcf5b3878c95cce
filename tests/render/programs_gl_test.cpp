/*
 * Loads GLSL effect files into numbered program slots, then checks what GL reports about them and
 * what they draw. loadProgram fills cgPrograms[slot], and the bind, parameter and pass calls take
 * that same slot number, so a slot is loaded before it is drawn with. The earlier tests cover
 * loading, replacing and binding; the later ones run blur and Enhance passes over the same
 * targets, for up to 300 frames, and read textures back to compare levels. Uniforms stay with
 * their program, so values set before a loop hold throughout it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "render/passes.h"
#include "render/programs.h"
#include "render_fixture.h"

namespace {

// Effect names are joined to this without an extension; loadProgram works with the name plus
// ".glsl".
const std::string kEffects = std::string(TOLMIRE_SOURCE_DIR) + "/cgeffects/";

GLint currentProgram()
{
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    return program;
}

// For a name that is not an active uniform the location is -1: glGetUniformfv then records a GL
// error and writes nothing, so -99 comes back and the comparison fails instead of passing on a
// stray 0.
float uniformValue(GLuint program, const char* name)
{
    GLfloat value = -99.0f;
    glGetUniformfv(program, glGetUniformLocation(program, name), &value);
    return value;
}

}  // namespace

TEST_F(RenderFixture, EffectFilesLoadAndBrokenOnesLeaveTheirSlotEmpty)
{
    const char* names[] = {"fragment_Blur256", "fragment_Blur_circular", "fragment_Enhance2", "fragment_Enhance5200"};
    for (int i = 0; i < 4; ++i) {
        ::testing::internal::CaptureStderr();
        loadProgram(*context, (kEffects + names[i]).c_str(), 20 + i);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << names[i];
        EXPECT_TRUE(glIsProgram(context->cgPrograms[20 + i])) << names[i];
    }
    EXPECT_EQ(currentProgram(), 0);   // loading leaves the fragment profile off

    // Two ways to fail: this file can be read but does not compile, because of the undeclared
    // name, while fragment_Missing cannot be opened. Both must name the file on stderr and leave 0
    // in slot 5.
    const std::string broken = std::string(TOLMIRE_BINARY_DIR) + "/fragment_Broken";
    std::FILE* file = std::fopen((broken + ".glsl").c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("#version 120\nvoid main() { gl_FragColor = vec4(undeclared); }\n", file);
    std::fclose(file);
    struct Case { std::string name; };
    for (const Case& c : {Case{broken}, Case{"cgeffects/fragment_Missing"}}) {
        ::testing::internal::CaptureStderr();
        loadProgram(*context, c.name.c_str(), 5);
        const std::string report = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(report.find(c.name + ".glsl"), std::string::npos) << report;
        EXPECT_EQ(context->cgPrograms[5], 0u);
    }
    std::remove((broken + ".glsl").c_str());

    // an empty slot binds and takes parameters harmlessly
    context->createRenderTarget(1, 16, 16);
    bindDecal(*context, 5, 1);
    setFloatParameter(*context, 5, "alpha", 1.0);
    EXPECT_EQ(currentProgram(), 0);
    // GL keeps an error flag until it is asked for, so this also covers the failed loads above,
    // not just the two calls on the empty slot.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Loading a slot again replaces its program: the earlier one is deleted, also
// when the new file fails and leaves the slot empty.
TEST_F(RenderFixture, ReloadingASlotDeletesItsEarlierProgram)
{
    loadProgram(*context, (kEffects + "fragment_Blur256").c_str(), 3);
    const GLuint first = context->cgPrograms[3];
    ASSERT_TRUE(glIsProgram(first));
    loadProgram(*context, (kEffects + "fragment_Enhance2").c_str(), 3);
    const GLuint second = context->cgPrograms[3];
    EXPECT_TRUE(glIsProgram(second));
    EXPECT_FALSE(glIsProgram(first));

    // Bound on purpose, so that the failing load has to delete a program that is in use.
    context->bindProgram(3);
    ::testing::internal::CaptureStderr();
    loadProgram(*context, "cgeffects/fragment_Missing", 3);
    ::testing::internal::GetCapturedStderr();
    // GL only marks a current program for deletion, and glIsProgram stays true until it is no
    // longer in use. This therefore holds only if the load also unbinds the program.
    EXPECT_FALSE(glIsProgram(second));
    EXPECT_EQ(context->cgPrograms[3], 0u);
    EXPECT_EQ(context->boundProgram, 0u);   // no deleted name stays bound
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RenderFixture, UniformsReachTheirProgramAndDecalsTheirUnits)
{
    loadProgram(*context, (kEffects + "fragment_Blur256").c_str(), 0);
    loadProgram(*context, (kEffects + "fragment_Enhance2").c_str(), 12);
    const GLuint blur = context->cgPrograms[0];
    const GLuint enhance = context->cgPrograms[12];
    context->createRenderTarget(1, 16, 16);
    context->createRenderTarget(2, 16, 16);

    // A uniform without an initialiser starts at 0 in GL, so the 1 has to be put there by the
    // effect file or by loading it.
    EXPECT_FLOAT_EQ(uniformValue(enhance, "alpha3"), 1.0f);   // exposure at rest before the first frame
    bindDecal(*context, 0, 1);
    EXPECT_EQ(currentProgram(), static_cast<GLint>(blur));
    const double values[] = {0.25, 0.5, 0.75, 1.5};
    const char* names[] = {"alpha", "alpha2", "alpha3", "alpha4"};
    // Slot 0 is bound while slot 12 gets the values. The write has to reach a program that is not
    // the current one and leave the binding alone; the undeclared name after it must be ignored
    // without a GL error.
    for (int i = 0; i < 4; ++i) setFloatParameter(*context, 12, names[i], values[i]);
    setFloatParameter(*context, 12, "notDeclared", 3.0);
    EXPECT_EQ(currentProgram(), static_cast<GLint>(blur));   // nothing rebound
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(uniformValue(enhance, names[i]), values[i]) << names[i];
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    bindDecalPair(*context, 12, 1, 2);
    EXPECT_EQ(currentProgram(), static_cast<GLint>(enhance));
    // The samplers start at -1 because 0 is a valid answer for decal: a query that writes nothing
    // then fails the check.
    GLint active = 0, unit0 = 0, unit1 = 0, decal = -1, decal2 = -1;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    // Checked first because GL_TEXTURE_BINDING_2D is read from the active unit; unit0 would
    // otherwise come from the wrong one.
    EXPECT_EQ(active, GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &unit0);
    glActiveTexture(GL_TEXTURE1);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &unit1);
    glActiveTexture(GL_TEXTURE0);
    EXPECT_EQ(unit0, static_cast<GLint>(context->textureIds[1]));
    EXPECT_EQ(unit1, static_cast<GLint>(context->textureIds[2]));
    glGetUniformiv(enhance, glGetUniformLocation(enhance, "decal"), &decal);
    glGetUniformiv(enhance, glGetUniformLocation(enhance, "decal2"), &decal2);
    EXPECT_EQ(decal, 0);
    EXPECT_EQ(decal2, 1);

    context->bindProgram(1);   // never loaded: fixed function, no error
    EXPECT_EQ(currentProgram(), 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Binds a real program again, since after the empty slot the current program is already 0 and
    // disableProfiles would have nothing to show.
    context->bindProgram(12);
    disableProfiles(*context);
    EXPECT_EQ(currentProgram(), 0);
}

// The glow chain of the show, fed a flat grey for 300 frames: the blurs keep
// the level (no drift, no banding), and Enhance at rest over a black glow
// leaves the image as it is.
TEST_F(RenderFixture, GlowTrailsStayFlatOverManyFrames)
{
    constexpr int32_t kScene = 0, kBlurA = 1, kBlurB = 2, kMain = 3, kBlack = 4;
    loadProgram(*context, (kEffects + "fragment_Blur256").c_str(), 0);
    loadProgram(*context, (kEffects + "fragment_Blur_circular").c_str(), 2);
    loadProgram(*context, (kEffects + "fragment_Enhance2").c_str(), 12);
    makeFilledTarget(kScene, 1024, 128, 128, 128);
    makeFilledTarget(kBlurA, 128, 0, 0, 0);
    makeFilledTarget(kBlurB, 128, 0, 0, 0);
    makeFilledTarget(kMain, 512, 90, 160, 30);
    makeFilledTarget(kBlack, 128, 0, 0, 0);

    // Both blur targets start black and must climb to the scene's 128. A rounding loss that recurs
    // in each frame has 300 chances to add up and show as drift.
    for (int frame = 0; frame < 300; ++frame) {
        context->sourceSize = 800;
        blurPass(*context, pbuffer, kScene, kBlurA, 128, 0.9, 2, 0);
        context->sourceSize = 512;
        blurPass(*context, pbuffer, kBlurA, kBlurB, 128, 0.8, 3, 2);
    }
    TextureImage glow = readTexture(*context, kBlurB);
    int lowest = 255, highest = 0;
    // Leaves out 16 texels on each side, so the borders do not count. Green stands for all three
    // components, as the input is grey.
    for (int y = 16; y < 112; ++y)
        for (int x = 16; x < 112; ++x) {
            lowest = std::min<int>(lowest, glow.at(x, y)[1]);
            highest = std::max<int>(highest, glow.at(x, y)[1]);
        }
    EXPECT_GE(lowest, 126);
    EXPECT_LE(highest, 130);

    const double rest[] = {0.0, 0.0, 1.0, 0.0};
    const char* names[] = {"alpha", "alpha2", "alpha3", "alpha4"};
    for (int i = 0; i < 4; ++i) setFloatParameter(*context, 12, names[i], rest[i]);
    context->sourceSize = 512;
    // kMain is both source and target, so the result can be compared with its own fill colour, 90,
    // 160, 30.
    enhancePass(*context, pbuffer, kMain, kMain, kBlack, 512, 1.0, 1, 12);
    TextureImage main = readTexture(*context, kMain);
    // Steps of 61 from 8 give 9 positions per axis (8 to 496), 81 samples in all.
    for (int y = 8; y < 512; y += 61)
        for (int x = 8; x < 512; x += 61) {
            EXPECT_NEAR(main.at(x, y)[0], 90, 1);
            EXPECT_NEAR(main.at(x, y)[1], 160, 1);
            EXPECT_NEAR(main.at(x, y)[2], 30, 1);
        }
}

// The glow loop of the show (image -> wide blur -> circular blur -> Enhance ->
// image), started from a white glow over a scene that is black on its left
// half and light grey on its right: for every value the mouse, the wheel and
// the camera paths can give the Enhance controls, the glow over the black half
// fades instead of holding the picture at white, and the scene still shows.
TEST_F(RenderFixture, GlowLoopFadesFromWhiteWhateverTheControls)
{
    constexpr int32_t kScene = 0, kBlurA = 1, kBlurB = 2, kMain = 3;
    constexpr int kSize = 128;   // the show's image is 512 x 512; 128 behaves alike
    constexpr int kFrames = 20;
    // The four values are passed on in the order of names below, so the order of the fields
    // matters.
    struct Controls {
        const char* what;
        double alpha, alpha2, alpha3, alpha4;
    };
    const Controls cases[] = {
        {"at rest", 0.0, 0.0, 1.0, 0.0},
        {"strongest camera path", 0.484, 0.49, 0.6, 0.0},
        {"cursor top left, wheel down", 4.9, 49.0, 11.0, 0.0},
        {"cursor bottom right, wheel up", 418.1, 7850.0, -9.0, 7.04},
    };
    const char* names[] = {"alpha", "alpha2", "alpha3", "alpha4"};
    // One row is 64 * 3 = 192 bytes, a multiple of 4, so it uploads without padding under GL's
    // default unpack alignment.
    const std::vector<unsigned char> grey(kSize / 2 * kSize * 3, 192);
    // largest value in the left quarter / mean of a quarter of columns
    auto leftmostBrightest = [](const TextureImage& image) {
        // Takes the largest of all three components, so a tint left in a single one counts too.
        // With 128 columns it looks at x 0 to 31, well away from the seam at 64.
        int most = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width / 4; ++x) most = std::max({most, int(image.at(x, y)[0]), int(image.at(x, y)[1]), int(image.at(x, y)[2])});
        return most;
    };
    // Quarters count from 0 at the left: quarter 3 is x 96 to 127, and the divisor is its 128 * 32
    // = 4096 texels.
    auto quarterMean = [](const TextureImage& image, int quarter) {
        long sum = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = quarter * image.width / 4; x < (quarter + 1) * image.width / 4; ++x) sum += image.at(x, y)[1];
        return double(sum) / (image.height * image.width / 4);
    };
    loadProgram(*context, (kEffects + "fragment_Blur256").c_str(), 0);
    loadProgram(*context, (kEffects + "fragment_Blur_circular").c_str(), 2);
    for (const char* enhance : {"fragment_Enhance2", "fragment_Enhance5200"}) {
        // Replaces the program in slot 12, and its uniforms with it, so the controls are set again
        // for each case.
        loadProgram(*context, (kEffects + enhance).c_str(), 12);
        for (const Controls& c : cases) {
            const double values[] = {c.alpha, c.alpha2, c.alpha3, c.alpha4};
            for (int i = 0; i < 4; ++i) setFloatParameter(*context, 12, names[i], values[i]);
            makeFilledTarget(kScene, kSize, 0, 0, 0);   // left bound: its right half grey
            // Writes into whichever texture is bound, so it has to come before the next
            // makeFilledTarget; after it, the grey would land in another target.
            glTexSubImage2D(GL_TEXTURE_2D, 0, kSize / 2, 0, kSize / 2, kSize, GL_RGB, GL_UNSIGNED_BYTE, grey.data());
            makeFilledTarget(kMain, kSize, 0, 0, 0);
            // Refilled for each case, so every run starts from full white and not from the faded
            // glow of the one before.
            makeFilledTarget(kBlurA, kSize, 255, 255, 255);
            makeFilledTarget(kBlurB, kSize, 255, 255, 255);
            for (int frame = 0; frame < kFrames; ++frame) {
                context->sourceSize = 512;
                // Enhance comes first so that the first image already takes in the white glow. The
                // blurs then carry that image through kBlurA to kBlurB, which the next frame's
                // Enhance reads.
                enhancePass(*context, pbuffer, kScene, kMain, kBlurB, kSize, 1.0, 1, 12);
                blurPass(*context, pbuffer, kMain, kBlurA, kSize, 0.9, 2, 0);
                blurPass(*context, pbuffer, kBlurA, kBlurB, kSize, 0.8, 3, 2);
            }
            // Makes the window's context current again after the offscreen passes, for the reads
            // here and the set-up of the next case.
            context->activateWindowView(pbuffer);
            EXPECT_LT(leftmostBrightest(readTexture(*context, kBlurB)), 96) << enhance << ", " << c.what;   // white is 255
            const TextureImage image = readTexture(*context, kMain);
            // Guards against passing by blanking: an evenly black or white picture has a
            // difference of 0, while a visible scene keeps its grey right quarter brighter than
            // the left.
            EXPECT_GT(quarterMean(image, 3) - quarterMean(image, 0), 16.0) << enhance << ", " << c.what << ": no scene";
        }
    }
}
