/* Sanitizer builds only. The leak check at exit must survive a thread whose
   dynamic TLS block starts 16 bytes into a page: clang 14's runtime, when it
   intercepts __tls_get_addr, takes such a block for glibc 2.19's layout and
   reads a bogus range from the allocator's chunk header in front of it, and
   its tracer then dies with "Tracer caught signal 11" instead of checking.
   Threads are started until one's block lands there; that thread stays alive
   to the check. Exit code 0 when the check ran, 77 when no block landed there.
   Usage: leak_check_tls_block <path of the tls_block library> */
#include <dlfcn.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

typedef long* (*ThreadBlock)(void);

static ThreadBlock threadBlock;
static pthread_mutex_t keepAlive = PTHREAD_MUTEX_INITIALIZER;
static pthread_mutex_t answered = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t answer = PTHREAD_COND_INITIALIZER;
static int landed = -1;
enum { kAttempts = 4096 };
static void* steps[kAttempts];   /* kept to the end: a lost one would be reported as a leak */

static void* touchBlock(void* unused)
{
    (void)unused;
    const int atOffset16 = (uintptr_t)threadBlock() % 4096 == 16;
    pthread_mutex_lock(&answered);
    landed = atOffset16;
    pthread_cond_signal(&answer);
    pthread_mutex_unlock(&answered);
    if (atOffset16) {
        pthread_mutex_lock(&keepAlive);   /* held by main to the end */
        pthread_mutex_unlock(&keepAlive);
    }
    return NULL;
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: leak_check_tls_block LIBRARY\n");
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW);
    if (!library || !(threadBlock = (ThreadBlock)dlsym(library, "threadBlock"))) {
        fprintf(stderr, "leak_check_tls_block: %s\n", dlerror());
        return 2;
    }
    pthread_mutex_lock(&keepAlive);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        pthread_t thread;
        landed = -1;
        if (pthread_create(&thread, NULL, touchBlock, NULL) != 0) return 2;
        pthread_mutex_lock(&answered);
        while (landed < 0) pthread_cond_wait(&answer, &answered);
        pthread_mutex_unlock(&answered);
        if (landed) {
            printf("a TLS block at page offset 16 after %d threads; the leak check runs at exit\n", attempt + 1);
            return 0;
        }
        pthread_join(thread, NULL);
        steps[attempt] = malloc(16);   /* moves the next block along */
    }
    printf("no TLS block landed at page offset 16\n");
    return 77;
}
