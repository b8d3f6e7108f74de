/*
 * talvo_guarda: what the reference ERP database needs of the server that SQL cannot say.
 * scripts/pg-cluster builds it and loads it with shared_preload_libraries; erp/load refuses a
 * server without it.
 *
 *  - A member of TALVO_USER reads no plan. The row-level policies keep other companies' rows out
 *    of every result, but a plan tells about rows it read and threw away (EXPLAIN ANALYZE's
 *    counters, an InitPlan never executed), and its estimates come from statistics of every
 *    company's rows. Like a refused table, the refusal is ORA-01031, the same for every statement.
 *  - Role epochs: every change of the session's current role (SET ROLE, RESET ROLE, SET SESSION
 *    AUTHORIZATION, set_config of 'role', a function's SET role) starts a new epoch, shown
 *    read-only as talvo_guarda.epoca. The role's activation records the epoch its own SET ROLE
 *    starts (talvo.habilita_role), so any later change of role ends it: RESET ROLE followed by
 *    SET ROLE needs the password again. The counter never goes back, not even on rollback.
 *  - Room for what the row policies work out once per transaction: talvo_guarda.habilitada and
 *    talvo_guarda.empresas hold the activation check and the login's companies, each with the
 *    epoch and activation token it was worked out for (talvo.role_habilitada). Only the owner of
 *    the ERP's objects may set them (GRANT SET ON PARAMETER, erp/sql/00_papeis_esquemas.sql),
 *    only by SET or set_config (never from a file, a role's or database's defaults or the
 *    connection's options); the policies set them for the transaction only. No setting may
 *    change during a parallel query, so talvo_guarda.paralelo (read only) says when one runs.
 */
#include "postgres.h"

#include "access/xact.h"
#include "executor/executor.h"
#include "fmgr.h"
#include "miscadmin.h"
#include "nodes/parsenodes.h"
#include "tcop/utility.h"
#include "utils/acl.h"
#include "utils/guc.h"

PG_MODULE_MAGIC;

void _PG_init(void);

static ProcessUtility_hook_type previousUtility = NULL;
static ExecutorEnd_hook_type previousExecutorEnd = NULL;

static int64 epoch = 0;
static Oid lastRole = InvalidOid; /* InvalidOid: no role set (the login itself) */
static char* epochSetting = NULL;
static char* enabledKept = NULL;
static char* companiesKept = NULL;
static bool parallelSetting = false;

static void newEpoch(void)
{
    ++epoch;
    lastRole = GetCurrentRoleId();
}

/* A role changed by a function call or a function's own setting is seen when a statement ends. */
static void observeRole(void)
{
    if (GetCurrentRoleId() != lastRole)
        newEpoch();
}

static bool isErpUser(Oid role)
{
    Oid erp = get_role_oid("talvo_user", true);
    return OidIsValid(erp) && !superuser_arg(role) && is_member_of_role(role, erp);
}

static bool setsRole(Node* stmt)
{
    if (!IsA(stmt, VariableSetStmt))
        return false;
    const char* name = ((VariableSetStmt*) stmt)->name;
    /* RESET ALL has no name: it resets the role too, and the next observation sees it. */
    return name != NULL && (strcmp(name, "role") == 0 || strcmp(name, "session_authorization") == 0);
}

static void guardUtility(PlannedStmt* pstmt, const char* queryString, bool readOnlyTree,
                         ProcessUtilityContext context, ParamListInfo params, QueryEnvironment* queryEnv,
                         DestReceiver* dest, QueryCompletion* qc)
{
    Node* stmt = pstmt->utilityStmt;
    if (IsA(stmt, ExplainStmt) && isErpUser(GetUserId()))
        ereport(ERROR, (errcode(ERRCODE_INSUFFICIENT_PRIVILEGE), errmsg("ORA-01031: privilégios insuficientes")));
    if (previousUtility)
        previousUtility(pstmt, queryString, readOnlyTree, context, params, queryEnv, dest, qc);
    else
        standard_ProcessUtility(pstmt, queryString, readOnlyTree, context, params, queryEnv, dest, qc);
    /* Every SET ROLE counts, even to the role already set: the activation expects exactly one. */
    if (setsRole(stmt))
        newEpoch();
    else
        observeRole();
}

static void guardExecutorEnd(QueryDesc* queryDesc)
{
    if (previousExecutorEnd)
        previousExecutorEnd(queryDesc);
    else
        standard_ExecutorEnd(queryDesc);
    observeRole();
}

static bool refuseEpoch(char** newval, void** extra, GucSource source)
{
    return source == PGC_S_DEFAULT;
}

static const char* showParallel(void)
{
    return IsInParallelMode() ? "on" : "off";
}

static bool onlyBySet(char** newval, void** extra, GucSource source)
{
    return source == PGC_S_DEFAULT || source == PGC_S_SESSION;
}

static const char* showEpoch(void)
{
    static char text[32];
    snprintf(text, sizeof text, INT64_FORMAT, epoch);
    return text;
}

void _PG_init(void)
{
    DefineCustomStringVariable("talvo_guarda.epoca", "Epoch of the session's current role (read only).", NULL,
                               &epochSetting, "", PGC_SUSET,
                               GUC_NO_RESET_ALL | GUC_NOT_IN_SAMPLE | GUC_DISALLOW_IN_FILE, refuseEpoch, NULL,
                               showEpoch);
    DefineCustomStringVariable("talvo_guarda.habilitada", "The role's activation as checked in this transaction.",
                               NULL, &enabledKept, "", PGC_SUSET, GUC_NOT_IN_SAMPLE | GUC_DISALLOW_IN_FILE,
                               onlyBySet, NULL, NULL);
    DefineCustomStringVariable("talvo_guarda.empresas", "The login's companies as read in this transaction.", NULL,
                               &companiesKept, "", PGC_SUSET, GUC_NOT_IN_SAMPLE | GUC_DISALLOW_IN_FILE, onlyBySet,
                               NULL, NULL);
    DefineCustomBoolVariable("talvo_guarda.paralelo", "Whether a parallel query is running (read only).", NULL,
                             &parallelSetting, false, PGC_INTERNAL, GUC_NOT_IN_SAMPLE | GUC_DISALLOW_IN_FILE, NULL,
                             NULL, showParallel);
    MarkGUCPrefixReserved("talvo_guarda");
    previousUtility = ProcessUtility_hook;
    ProcessUtility_hook = guardUtility;
    previousExecutorEnd = ExecutorEnd_hook;
    ExecutorEnd_hook = guardExecutorEnd;
}
