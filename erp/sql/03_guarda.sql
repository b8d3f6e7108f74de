-- Routines of the server's guard (erp/guarda, the library the server preloads: scripts/pg-cluster).
-- Runs as the loading superuser: only a superuser may declare a routine in C. Owned by the owner
-- like every ERP routine, and executable by no one else.

DO $$
DECLARE
    biblioteca text;
BEGIN
    SELECT btrim(b, '"') INTO biblioteca
      FROM regexp_split_to_table(current_setting('shared_preload_libraries'), '\s*,\s*') b
     WHERE btrim(b, '"') ~ 'talvo_guarda(\.so)?$';
    IF biblioteca IS NULL THEN
        RAISE EXCEPTION 'the server does not preload the guard erp/guarda/talvo_guarda.c (shared_preload_libraries: %)',
            current_setting('shared_preload_libraries');
    END IF;
    -- The monthly totals' insert trigger (12_totais_mes.sql).
    EXECUTE format($f$CREATE FUNCTION talvo_mat.conta_corrente_estoque__mes_lancamento() RETURNS trigger
                      LANGUAGE c SECURITY DEFINER AS %L, 'talvo_mes_lancamento'$f$, biblioteca);
END
$$;
ALTER FUNCTION talvo_mat.conta_corrente_estoque__mes_lancamento() OWNER TO talvo_dono;
REVOKE EXECUTE ON FUNCTION talvo_mat.conta_corrente_estoque__mes_lancamento() FROM PUBLIC;
