-- Roles (cluster-wide, so created only when missing) and the ERP schemas.
-- Runs as the loading superuser.

DO $$
BEGIN
    -- Owner of every ERP object; the packages run with its rights, as Oracle packages run
    -- with their owner's (definer rights), so it must not be a superuser.
    IF NOT EXISTS (SELECT FROM pg_catalog.pg_roles WHERE rolname = 'talvo_dono') THEN
        CREATE ROLE talvo_dono NOLOGIN;
    END IF;
    -- Application role: every ERP login is a member without inheriting it, so its rights
    -- exist only after SET ROLE TALVO_USER IDENTIFIED BY <role password>.
    IF NOT EXISTS (SELECT FROM pg_catalog.pg_roles WHERE rolname = 'talvo_user') THEN
        CREATE ROLE talvo_user NOLOGIN;
    END IF;
END
$$;

-- The owner sees every session's start time (the session key, and dead sessions' leftovers).
ALTER ROLE talvo_dono NOLOGIN INHERIT;
GRANT pg_read_all_stats TO talvo_dono;
-- The activation check and the companies kept for the transaction (erp/guarda): the owner's
-- functions set them, nobody else may.
GRANT SET ON PARAMETER talvo_guarda.habilitada, talvo_guarda.empresas TO talvo_dono;

CREATE SCHEMA talvo     AUTHORIZATION talvo_dono;
CREATE SCHEMA talvo_mat AUTHORIZATION talvo_dono;
CREATE SCHEMA talvo_ven AUTHORIZATION talvo_dono;
CREATE SCHEMA talvo_pcp AUTHORIZATION talvo_dono;
CREATE SCHEMA talvo_fis AUTHORIZATION talvo_dono;

-- Routines are granted one by one below; nothing is executable by everyone by default.
ALTER DEFAULT PRIVILEGES FOR ROLE talvo_dono REVOKE EXECUTE ON ROUTINES FROM PUBLIC;

-- No built-in operator is marked leakproof here: a condition the planner may run before a
-- row-level policy must not be able to tell anything about the rows the policy hides. Earlier
-- loads marked the numeric comparisons; a reload onto such a template takes the mark back.
ALTER FUNCTION pg_catalog.numeric_eq(numeric, numeric) NOT LEAKPROOF;
ALTER FUNCTION pg_catalog.numeric_ne(numeric, numeric) NOT LEAKPROOF;
ALTER FUNCTION pg_catalog.numeric_lt(numeric, numeric) NOT LEAKPROOF;
ALTER FUNCTION pg_catalog.numeric_le(numeric, numeric) NOT LEAKPROOF;
ALTER FUNCTION pg_catalog.numeric_gt(numeric, numeric) NOT LEAKPROOF;
ALTER FUNCTION pg_catalog.numeric_ge(numeric, numeric) NOT LEAKPROOF;
